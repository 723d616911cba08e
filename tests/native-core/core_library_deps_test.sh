#!/usr/bin/env bash
# Loading the shared core pulls in none of the heavy libraries its modules
# use, and the modules lie beside it.
set -u
core_dir=$1
status=0
needed=$(ldd "$core_dir/libcf_core.so") || { echo "ldd failed on $core_dir/libcf_core.so"; exit 1; }
for heavy in libavformat libavcodec libswresample libpoppler-cpp libtesseract liblept libgomp libxml2 libzip libQt6Multimedia libQt6Core; do
    if grep -q "$heavy" <<<"$needed"; then
        echo "libcf_core.so needs $heavy:"
        grep "$heavy" <<<"$needed"
        status=1
    fi
done
for module in libcf_core_convert.so libcf_core_media.so libcf_core_microphone.so; do
    if [ ! -f "$core_dir/$module" ]; then
        echo "missing $core_dir/$module"
        status=1
    elif ldd "$core_dir/$module" | grep -q "not found"; then
        echo "$module cannot be loaded:"
        ldd "$core_dir/$module" | grep "not found"
        status=1
    fi
done
exit $status
