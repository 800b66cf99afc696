# cmake -DSRC=... -DDST=... -P install_private_file.cmake: copies SRC to DST readable and writable by its
# owner only (for key material), whatever the umask.
file(COPY_FILE ${SRC} ${DST})
file(CHMOD ${DST} PERMISSIONS OWNER_READ OWNER_WRITE)
