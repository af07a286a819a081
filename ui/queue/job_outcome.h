#pragma once
// What a finished conversion job leaves behind: the state its queue row shows, whether the file
// goes on to the music library, and the report text of a failure. Plain functions; any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "convert/conversion_engine.h"
#include "media/media_stream_table.h"

// The end state a job's result code gives its row (the row's SetProgress codes: -100000 error,
// -200000 low space, -300000 protected, -400000 / -500000 / -600000 the subtitle warnings).
// nullopt when the row stays as the engine left it: a plain success, done.
std::optional<float> RowStateForResult(int result);

// True for the category tabs whose devices the music library can take.
bool IsITunesCategory(int tab);

// A codec tag as its four characters, first character from the lowest byte. Bytes that are not
// printable ASCII show as "."; a tag of 0 (no tag, as in most Matroska files) is "".
std::string CodecTagText(uint32_t tag);

// The text a failed job's row offers: why it failed (judged by the first video stream's tag),
// the source's streams and figures, and the converter's last error line when there is one.
// `remux`: the remux option was on, so turning it off is worth a try.
std::string BuildFailureReport(const SourceMediaInfo &info, const MediaStreamTable &table,
                               bool remux, const std::string &encoderMessage);

// A PSP job on a source without sound (result kConvertPspWithoutAudio): the row's report text and
// a message box with this caption.
inline constexpr const char *kPspWithoutAudioText =
    "Sorry, PSP does not support video files without audio track.\nPlease use PSP High Quality.";
inline constexpr const char *kPspWithoutAudioCaption = "Not supported";
