#!/usr/bin/env bash
# with_silent_keyring.sh PROGRAM [ARGUMENTS...]
# Runs PROGRAM on a private session bus where the Secret Service takes every call and never
# answers one, as a keyring whose prompt nobody answers. The program finds VELKIN_TEST_KEYRING
# set to "silent".
set -euo pipefail
if [[ -z ${VELKIN_TEST_KEYRING:-} ]]; then
  export VELKIN_TEST_KEYRING=starting
  exec dbus-run-session -- bash "$0" "$@"
fi
coproc service { exec /usr/bin/python3 "$(dirname "$0")/silent_secret_service.py"; }
trap 'kill $service_PID' EXIT
read -r -t 20 ready <&"${service[0]}"
[[ $ready == ready ]]
VELKIN_TEST_KEYRING=silent "$@"
