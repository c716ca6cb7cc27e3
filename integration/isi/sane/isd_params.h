// The parameter ids of our SANE scanner driver beyond the library's own (300 VISIBLE, 301,
// 423, 10301), as ISI_SetScanParameter and ISI_GetScanParameter carry them, and the SANE
// option each one sets on the scanner when a page is scanned. Values are texts.
#pragma once

// "Lineart", "Gray" or "Color" (SANE option "mode"; a scanner without a line-art mode scans
// line art as one-bit grey, "depth" 1).
#define SANE_ISD_PARAM_MODE 1001
// Dots per inch, a whole number (SANE option "resolution").
#define SANE_ISD_PARAM_RESOLUTION 1002
// The scanner's own name of a source, such as "Flatbed" (SANE option "source").
#define SANE_ISD_PARAM_SOURCE 1003
// The scan area in millimetres from the top left corner: "left,top,right,bottom" (SANE
// options "tl-x", "tl-y", "br-x", "br-y"); empty for the scanner's whole area.
#define SANE_ISD_PARAM_AREA 1004
// The folder the driver writes scanned pages into (read only): private to the process.
#define SANE_ISD_PARAM_FOLDER 1005

// Controls of the scan window.
#define SANE_ISD_SCAN_BUTTON 1010
#define SANE_ISD_STATUS_TEXT 1011
