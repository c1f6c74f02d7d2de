#!/bin/bash
# Installs the Debian packages the build needs, only those that are missing.
#   install-deps.sh [extra packages...]
set -e
packages=(cmake make g++ pkg-config binutils libffi-dev zlib1g-dev rapidjson-dev libsndfile1-dev
          libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev libkissfft-dev
          libcairo2-dev libpango1.0-dev fonts-dejavu-core "$@")
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
