[DriverInfo]
model="TN47-2 PS"
version="1.2.6"
versionnum=1
system="Windows NT x64"
language=""
[EasySetName]
name="Draft, two per sheet"
comment="Grayscale, two pages on each sheet."
[OEMDEV]
nColorMode=1
bNup=1
nNup=1
