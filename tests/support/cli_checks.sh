# Shared by the command-line tests (sourced): a scratch folder removed at exit, and check(), which
# records a failure without stopping so one run reports every broken case.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
check() { # description, expected, actual
    if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$2], got [$3]"; fail=1; fi
}
