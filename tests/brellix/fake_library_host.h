/*
 * Implements ILibraryHost with one App that owns one Playlist, which owns one Status, all stored
 * inside the host, so every pointer it hands out stays valid as long as the host lives. Each call
 * appends a fixed string to the public log. The flags, set before the run, make Init, Create,
 * GetLibraryPlaylist or AddFile fail, or make AddFile give no status. Release only logs and frees
 * nothing.
 */
#pragma once
// A library host for tests: every call it gets is written to its log, and each step can be told
// to fail. One thread.

#include <string>
#include <vector>

#include "brellix/library_host.h"

class FakeLibraryHost final : public ILibraryHost {
public:
    bool initFails = false;
    bool createFails = false;
    bool playlistFails = false;
    bool addFails = false;
    bool addGivesStatus = true;
    std::vector<std::string> log;

    bool Init() override {
        log.push_back("init");
        return !initFails;
    }
    void Uninit() override { log.push_back("uninit"); }
    LibraryApp *Create() override {
        log.push_back("create");
        return createFails ? nullptr : &app_;
    }

private:
    class Status final : public LibraryStatus {
    public:
        explicit Status(FakeLibraryHost &host) : host_(host) {}
        void Release() override { host_.log.push_back("release status"); }

    private:
        FakeLibraryHost &host_;
    };
    class Playlist final : public LibraryPlaylist {
    public:
        explicit Playlist(FakeLibraryHost &host) : host_(host), status_(host) {}
        // When addGivesStatus is set, *status is filled even if the add then reports failure;
        // otherwise *status is left untouched, so the caller's initial value stands.
        bool AddFile(const std::string &path, LibraryStatus **status) override {
            host_.log.push_back("add " + path);
            if (host_.addGivesStatus) *status = &status_;
            return !host_.addFails;
        }
        void Release() override { host_.log.push_back("release playlist"); }

    private:
        FakeLibraryHost &host_;
        Status status_;
    };
    class App final : public LibraryApp {
    public:
        explicit App(FakeLibraryHost &host) : host_(host), playlist_(host) {}
        LibraryPlaylist *GetLibraryPlaylist() override {
            host_.log.push_back("playlist");
            return host_.playlistFails ? nullptr : &playlist_;
        }
        void Release() override { host_.log.push_back("release app"); }

    private:
        FakeLibraryHost &host_;
        Playlist playlist_;
    };

    // app_ only keeps a reference to *this, so constructing it as the last member has no need of
    // the flags or the log yet.
    App app_{*this};
};
