// Platform layer: the UI plug-in's side of the host printer driver. The plug-in interfaces (IPrintOemUI2 and the
// host's IPrintOemDriverUI), their records and ids are in platform/printer_plugins.h, which the Windows build
// shares (included through platform/hostps.h); option items and the property-sheet blocks are in
// platform/hostui.h. Here: the printer and driver events the host passes to PrinterEvent and DriverEvent.
#pragma once

#include "platform/hostps.h"
#include "platform/hostui.h"

// Printer events (PrinterEvent's iDriverEvent) and driver events (DriverEvent's dwDriverEvent).
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5
#define PRINTER_EVENT_FLAG_NO_UI 0x00000001
#define DRIVER_EVENT_INITIALIZE 1
#define DRIVER_EVENT_DELETE 2
