#pragma once
// The program's confirmation and notice boxes, one place for their texts. Any thread (see
// message_box.h); a worker asked to stop gets "Cancel" (false).

// "Delete Operation", OK/Cancel; true for OK.
bool ConfirmDeleteOperation();
// "Cancel Operation", OK/Cancel; true for OK.
bool ConfirmCancelOperation();
// "Quit", OK/Cancel; true for OK.
bool ConfirmQuit();
// "Unexpected Error", OK.
void ShowUnexpectedError();
// "Not supported" (a PSP preset with a source without sound), OK.
void ShowPspNotSupported();
