# A PostgreSQL cluster of Debian's package in a scratch folder, on a free
# port of 127.0.0.1 (and of $link_address when set), run by a user that is
# not root (nobody, when this runs as root). Sourced by the exchange's test
# and bench scripts:
#   StartPostgres FOLDER   prints the URL; StopPostgres FOLDER stops it.
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)

AsOwner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u nobody -- "$@"; else "$@"; fi
}

StartPostgres() {
  local folder=$1 port
  [[ -x $pg_bin/initdb ]] || { echo "PostgreSQL's server is not installed (tools/install-deps.sh)" >&2; return 1; }
  StopPostgres "$folder"  # one cluster a folder: a new one replaces the one before
  rm -rf "$folder/pg"
  mkdir -p "$folder/pg"
  chmod 755 "$folder"
  [[ $(id -u) -eq 0 ]] && chown nobody "$folder/pg" "$folder"
  AsOwner "$pg_bin/initdb" -D "$folder/pg" -A trust -U exchange --no-sync >/dev/null
  [[ -z ${link_address:-} ]] || echo "host all all ${link_address%.1}.2/32 trust" >>"$folder/pg/pg_hba.conf"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  AsOwner "$pg_bin/pg_ctl" -D "$folder/pg" -l "$folder/pg.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1${link_address:+,$link_address} -p $port -k $folder/pg -c fsync=off -c max_connections=400" \
    start >/dev/null
  echo "postgresql://exchange@127.0.0.1:$port/postgres"
}

StopPostgres() {
  [[ -f $1/pg/postmaster.pid ]] || return 0
  AsOwner "$pg_bin/pg_ctl" -D "$1/pg" -m immediate -w -t 20 stop >/dev/null 2>&1 || true
}
