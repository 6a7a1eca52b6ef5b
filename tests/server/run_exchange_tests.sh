#!/usr/bin/env bash
# The exchange's API suite against SQLite, and against a real PostgreSQL
# server that this script starts itself: Debian's package, a scratch cluster
# in a folder of its own on a free port of 127.0.0.1, run by a user that is
# not root (nobody, when the test runs as root), stopped and removed after,
# whatever happens.
#   run_exchange_tests.sh BUILD SOURCE [sqlite|postgresql|fairness|fairness-postgresql|faults-sqlite|faults-postgresql|netcut]...
# netcut also makes a network namespace with a link of its own addresses to
# this host (10.213.N.0/30), removed after; it needs root, and exits 77
# (skipped) where namespaces cannot be made.
set -euo pipefail
build=$1 source=$2
shift 2
scratch=$(mktemp -d /tmp/spellrun-exchange-test.XXXXXX)
chmod 755 "$scratch"
source "$source/tests/server/scratch_postgres.sh"
namespace=spellrun-cut-$$
cleanup() {
  ip netns del "$namespace" 2>/dev/null || true
  StopPostgres "$scratch"
  rm -rf "$scratch"
}
trap cleanup EXIT

# The link: a veth pair, this end on the host, the other in the namespace.
make_namespace() {
  [[ $(id -u) -eq 0 ]] && ip netns add "$namespace" 2>/dev/null || return 1
  local n=$(($$ % 250 + 2)) host=veth-sc$(($$ % 100000))
  ip link add "$host" type veth peer name inside netns "$namespace" || return 1
  ip addr add "10.213.$n.1/30" dev "$host" && ip link set "$host" up || return 1
  ip -n "$namespace" addr add "10.213.$n.2/30" dev inside || return 1
  ip -n "$namespace" link set inside up && ip -n "$namespace" link set lo up || return 1
  link_address=10.213.$n.1
}

pg_data=$scratch/pg

status=0
for what in "${@:-sqlite postgresql}"; do
  for backend in $what; do
    script=exchange_test.py extra=()
    case $backend in
      sqlite) url="sqlite:$scratch/exchange-$RANDOM.sqlite" ;;
      fairness) url="sqlite:$scratch/fairness.sqlite" extra=(fairness) ;;
      fairness-postgresql) url=$(StartPostgres "$scratch") extra=(fairness) ;;
      postgresql) url=$(StartPostgres "$scratch") ;;
      faults-sqlite) url="sqlite:$scratch/faults.sqlite" script=faults_test.py ;;
      faults-postgresql)
        url=$(StartPostgres "$scratch") script=faults_test.py
        extra=(runuser -u nobody -- "$pg_bin/pg_ctl" -D "$pg_data" -m fast -w -t 60 restart)
        [[ $(id -u) -eq 0 ]] || extra=("${extra[@]:3}")
        ;;
      netcut)
        if ! make_namespace; then
          echo "netcut: skipped: this machine cannot make a network namespace (it needs root)"
          exit 77
        fi
        StartPostgres "$scratch" >"$scratch/url"; url=$(cat "$scratch/url") script=netcut_test.py
        extra=("$namespace" "${url/127.0.0.1/$link_address}")
        ;;
      *) echo "unknown backend $backend"; exit 2 ;;
    esac
    echo "== $backend"
    timeout 1500 python3 "$source/tests/server/$script" "$build" "$source" "$url" "${extra[@]}" ||
      status=1
  done
done
exit $status
