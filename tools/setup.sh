#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Confera
# needs. Safe to run again: apt only installs what is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkgconf python3
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libgl-dev qcoro-qt6-dev
    qt6-translations-l10n
    libsqlcipher-dev libsecret-1-dev libsodium-dev nlohmann-json3-dev
    libzip-dev libxml2-dev libpoppler-cpp-dev libuchardet-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    libtesseract-dev libleptonica-dev libpng-dev tesseract-ocr-chi-sim tesseract-ocr-eng
    libharfbuzz-dev libfreetype-dev libfontconfig-dev
    fonts-noto-cjk fonts-noto-color-emoji fonts-symbola fonts-jetbrains-mono
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libfuzzer-14-dev lld
    qpdf poppler-utils python3-docx unzip x11-utils
    xvfb xauth espeak-ng sox libsox-fmt-mp3
    dpkg-dev file librsvg2-bin desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
