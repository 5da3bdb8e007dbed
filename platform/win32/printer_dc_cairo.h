#pragma once
// The drawing side of a printer context, for renderers of the layers.
#include <cairo.h>

#include "win32/printer_dc.h"

namespace win32 {

// The cairo context of the page being drawn, in device units (dots, origin
// at the printable area's top left); null when `dc` is no printer context or
// no page is begun. What is drawn through it makes the page part of the
// document.
cairo_t* PrinterPageCairo(HDC dc);

}  // namespace win32
