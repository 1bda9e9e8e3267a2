// Each format's reader. art is the file's bytes without its SAUCE record
// and comment block; record is that record when the file has one. Each
// makes the canvas (its width is the format's business) and returns an
// empty string, or why the bytes are not of its format.
#pragma once

#include <string>
#include <string_view>

#include "import/canvas.h"
#include "import/formats/formats.h"
#include "shared/sauce.h"

namespace drift {

std::string readans(std::string_view art, const sauce *record, const importoptions &o, canvas &out);
std::string readbin(std::string_view art, const sauce *record, const importoptions &o, canvas &out);
std::string readbsave(std::string_view art, const sauce *record, const importoptions &o, canvas &out);
std::string readxb(std::string_view art, const sauce *record, const importoptions &o, canvas &out);
std::string readadf(std::string_view art, const sauce *record, const importoptions &o, canvas &out);
std::string readidf(std::string_view art, const sauce *record, const importoptions &o, canvas &out);
std::string readpcboard(std::string_view art, const sauce *record, const importoptions &o, canvas &out);
std::string readavatar(std::string_view art, const sauce *record, const importoptions &o, canvas &out);
std::string readutf8(std::string_view art, const sauce *record, const importoptions &o, canvas &out);

// What the text formats share: the stream ends at the first 1Ah.
std::string_view textpart(std::string_view art);
// A text format's canvas: --width wide, else SAUCE TInfo1, else 80; iCE
// colours when SAUCE says so.
canvas textcanvas(const sauce *record, const importoptions &o);

} // namespace drift
