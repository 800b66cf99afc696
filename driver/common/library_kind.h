// Which library of the package this copy of the common library is serving.
//
// The common library is compiled into every code library; a few of its readers behave differently
// per library (the "Enable_JALocale" smoothing value and the binding-edge table are known only to the
// user-interface library; the device-dependent library takes its own media defaults). Each library
// sets its kind once at load, before it builds its description. The setting is per process image
// of the static library, so each library keeps its own.
#pragma once

enum class LibraryKind {
  Ui,               // TRAXQELU: the user-interface library (the default)
  UiPlugin,         // TRAXQELC: the UI plug-in
  Render,           // TRAXQELG: the rendering plug-in
  DeviceDependent,  // TRAXQELD: the device-dependent library
};

void SetCommonLibraryKind(LibraryKind kind);
LibraryKind GetCommonLibraryKind();

// True in the user-interface library: "Enable_JALocale" is known and BindingEdge_MFP rows take
// their values from the binding table.
bool CommonLibraryIsUi();
