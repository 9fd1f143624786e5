#!/bin/sh
# Builds the tree with ThreadSanitizer in build-tsan and runs the tests whose
# threads meet: the SCPI worker and its queue, VXI-11, USBTMC, the websocket
# and picture servers, the FFT worker, the settings lock and the main loop
# with remote keys. Any race reported fails its test.
#   scripts/tsan.sh [-j N]
set -e
cd "$(dirname "$0")/.."
jobs=$(nproc)
[ "$1" = "-j" ] && jobs=$2
launcher=""
command -v ccache >/dev/null && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
generator=""
command -v ninja >/dev/null && generator="-G Ninja"
flags="-O1 -g1"
# shellcheck disable=SC2086
cmake -S . -B build-tsan $generator $launcher -DSCOPE_WERROR=ON -DSCOPE_TESTS=ON -DSCOPE_TSAN=ON \
  -DSCOPE_LAYER_CHECK=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags"
files="scpi_thread_test scpi_test vxi11_test usbtmc_test usbtmc_device_test ws_server_test web_login_test
  web_screen_input_test web_settings_test fft_process_test fft_view_test task_math_fft_test main_loop_remote_test
  main_loop_idle_test msg_test rs232_test screen_frames_test"
# shellcheck disable=SC2086
cmake --build build-tsan -j"$jobs" --target scopeapp ws_echo_server $files
labels=$(echo $files | tr ' ' '|')
# A report ends the process with its own exit code; ASLR's high entropy on
# newer kernels breaks TSAN's memory layout, so the tests run without it.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 $TSAN_OPTIONS"
norand=""
setarch "$(uname -m)" -R true 2>/dev/null && norand="setarch $(uname -m) -R"
cd build-tsan
$norand ctest -j"$jobs" --output-on-failure --timeout 600 -L "^($labels)\$"
$norand ctest --output-on-failure --timeout 900 -R '^py_test_(websocket|web_control|vxi11|usbtmc)$'
