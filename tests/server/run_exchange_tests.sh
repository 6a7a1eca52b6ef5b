#!/usr/bin/env bash
# The exchange's API suite against SQLite, and against a real PostgreSQL
# server that this script starts itself: Debian's package, a scratch cluster
# in a folder of its own on a free port of 127.0.0.1, run by a user that is
# not root (nobody, when the test runs as root), stopped and removed after,
# whatever happens.
#   run_exchange_tests.sh BUILD SOURCE [sqlite|postgresql|fairness|faults-sqlite|faults-postgresql]...
set -euo pipefail
build=$1 source=$2
shift 2
scratch=$(mktemp -d /tmp/spellrun-exchange-test.XXXXXX)
chmod 755 "$scratch"
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
pg_data=$scratch/pg
cleanup() {
  if [[ -f $pg_data/postmaster.pid ]]; then
    as_owner "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w -t 20 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u nobody -- "$@"; else "$@"; fi
}

start_postgres() {
  [[ -x $pg_bin/initdb ]] || { echo "PostgreSQL's server is not installed (tools/install-deps.sh)"; exit 1; }
  mkdir -p "$pg_data"
  [[ $(id -u) -eq 0 ]] && chown nobody "$pg_data" "$scratch"
  as_owner "$pg_bin/initdb" -D "$pg_data" -A trust -U exchange --no-sync >/dev/null
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  as_owner "$pg_bin/pg_ctl" -D "$pg_data" -l "$scratch/pg.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $pg_data -c fsync=off" start >/dev/null
  echo "postgresql://exchange@127.0.0.1:$port/postgres"
}

status=0
for what in "${@:-sqlite postgresql}"; do
  for backend in $what; do
    script=exchange_test.py extra=()
    case $backend in
      sqlite) url="sqlite:$scratch/exchange-$RANDOM.sqlite" ;;
      fairness) url="sqlite:$scratch/fairness.sqlite" extra=(fairness) ;;
      postgresql) url=$(start_postgres) ;;
      faults-sqlite) url="sqlite:$scratch/faults.sqlite" script=faults_test.py ;;
      faults-postgresql)
        url=$(start_postgres) script=faults_test.py
        extra=(runuser -u nobody -- "$pg_bin/pg_ctl" -D "$pg_data" -m fast -w -t 60 restart)
        [[ $(id -u) -eq 0 ]] || extra=("${extra[@]:3}")
        ;;
      *) echo "unknown backend $backend"; exit 2 ;;
    esac
    echo "== $backend"
    timeout 1500 python3 "$source/tests/server/$script" "$build" "$source" "$url" "${extra[@]}" ||
      status=1
  done
done
exit $status
