[DriverInfo]
model="TN47-2 PS"
version="1.2.6"
versionnum=1
system="Windows NT x64"
language=""
[EasySetName]
name=""
comment=""
[OEMDEV]
