# The fuzz targets: one per reader of outside data. Each NAME is built from fuzz/NAME.cpp as fuzz_NAME,
# seeded from fuzz/seeds/NAME (and what the build makes for it), with fuzz/dict/NAME.dict when present.
set(TN47_FUZZ_TARGETS
  vdf_description
  command_file
  settings_document
  settings_import
  ps_structure
  snmp_answer
  snmp_query
  usb_status
  devmode
  escapes
  placeholders
)
