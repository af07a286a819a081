#pragma once
// The music library's automation server, as the hand-over helper sees it: a host that starts
// and ends the object system and creates the application object; the application hands out its
// library playlist; the playlist takes one file. Every object is released by whoever got it.
//
// On the desktop this was made for, these are COM objects; the identifiers below are theirs and
// stay documented here. On Linux no such server exists: the system host reports that the
// application object cannot be created. Tests put a host of their own in its place.
// One thread: the helper's.

#include <string>

// The application object's class and interface, created in a server process of its own.
constexpr const char *kLibraryAppClassId = "{DC0C2640-1415-4644-875C-6F4D769839BA}";
constexpr const char *kLibraryAppInterfaceId = "{9DD6680B-3EDC-40DB-A771-E6FE4832E34A}";
constexpr unsigned kLibraryServerContext = 0x4;  // a local server: the library runs apart
// Positions of the calls in the objects' interface tables.
constexpr int kLibraryPlaylistSlot = 61;  // application: get the library playlist
constexpr int kLibraryAddFileSlot = 30;   // playlist: add one file
constexpr int kLibraryReleaseSlot = 2;    // every object: release

class LibraryObject {
public:
    // Gives the object back; it must not be used afterwards.
    virtual void Release() = 0;

protected:
    virtual ~LibraryObject() = default;
};

// What an accepted add-file request hands back; released at once, nobody watches it.
class LibraryStatus : public LibraryObject {};

class LibraryPlaylist : public LibraryObject {
public:
    // Asks the library to add the file. True when the request was accepted (the import itself
    // goes on in the library). `status` may receive an object, which the caller releases.
    virtual bool AddFile(const std::string &path, LibraryStatus **status) = 0;
};

class LibraryApp : public LibraryObject {
public:
    // The library playlist, or null.
    virtual LibraryPlaylist *GetLibraryPlaylist() = 0;
};

class ILibraryHost {
public:
    virtual ~ILibraryHost() = default;
    // Starts the object system for this thread; false when it cannot.
    virtual bool Init() = 0;
    // Ends it; only after a successful Init.
    virtual void Uninit() = 0;
    // The application object, or null when the server cannot be created.
    virtual LibraryApp *Create() = 0;
};

// The host of this system. On Linux there is no library server to reach, so Create fails.
ILibraryHost &GetSystemLibraryHost();
