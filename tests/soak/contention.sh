#!/usr/bin/env bash
# Contention soaks of the station, run by hand (they take minutes and are not part of ctest).
#
#   tests/soak/contention.sh BUILD_DIR [lock|three|hold|all] [SECONDS]
#
# lock:  one station on the conveyor line (3) books boxes while another session holds the
#        database's write lock in bursts (250 ms of every 300 ms) for SECONDS (default 60).
# three: three stations (lines 2, 3 and 4, each an `erp-host line` process with its own
#        simulators) book boxes on one data folder at once for about SECONDS.
# hold:  the lock is held without a break for 75 s while the conveyor line feeds 20 boxes: the
#        box in hand waits the station's bound (60 s) and is rejected, its failure row waits
#        for the database, and the station goes on (not part of "all").
# Each case works in a fresh data folder under ${SOAK_DIR:-/tmp/korva-soak} and prints, per
# line: boxes sent, booked, error rows, boxes without a row (lost), pre-labels booked twice
# (doubled), rows of an unexpected failure that stopped the station (stops), and the run's exit
# code. Needs python3 (its sqlite3 module holds the lock, as a console would).
set -u
build=${1:?usage: contention.sh BUILD_DIR [lock|three|hold|all] [SECONDS]}
what=${2:-all}
seconds=${3:-60}
host="$build/bin/erp-host"
base=${SOAK_DIR:-/tmp/korva-soak}
export QT_QPA_PLATFORM=offscreen

sql() { "$host" sql --data "$1" "$2" 2>/dev/null | tail -n +2; }

# Runs `erp-host line` for one line in the background (its process id in $started); its
# output goes to DIR/line-L.log.
start_line() {
    local dir=$1 line=$2 boxes=$3 weighing=()
    # The reader and scale line weighs for 500 ms, so that it books as often as the others.
    [[ $line == 4 ]] && weighing=(--weighing-ms 500)
    "$host" line "${weighing[@]}" --data "$dir" --line "$line" --boxes "$boxes" --free-ports --printer-port 0 \
        --label-pause-ms 0 --box-timeout-ms 120000 --print-pre-labels \
        --station "SOAK$line" >"$dir/line-$line.log" 2>&1 &
    started=$!
}

report() {
    local dir=$1 line=$2 first=$3 rc=$4
    local sent booked errors stops doubled
    sent=$(sed -n 's/^line [0-9]* .*): \([0-9]*\) boxes$/\1/p' "$dir/line-$line.log" | head -1)
    booked=$(sql "$dir" "select count(*) from korva_pcp.producao_automatica where
        id_producao_automatica > $first and id_linha_producao = $line and
        mensagem_erro = 'Gerado Lote Entrada'")
    errors=$(sql "$dir" "select count(*) from korva_pcp.producao_automatica where
        id_producao_automatica > $first and id_linha_producao = $line and
        mensagem_erro <> 'Gerado Lote Entrada'")
    stops=$(sql "$dir" "select count(*) from korva_pcp.producao_automatica where
        id_producao_automatica > $first and id_linha_producao = $line and
        mensagem_erro like 'ERROR_9999%'")
    doubled=$(sql "$dir" "select count(*) from (select id_pre_etiqueta from
        korva_pcp.producao_automatica where id_lote_entrada is not null and id_linha_producao =
        $line group by id_pre_etiqueta having count(*) > 1)")
    echo "line $line: sent ${sent:-?} booked $booked error-rows $errors" \
        "lost $(( ${sent:-0} - booked - errors )) doubled $doubled stops $stops exit $rc"
    grep -E "^  (booked|rejected|outcomes|controller)|ERROR_|stopped" "$dir/line-$line.log" |
        sed 's/^/    /'
}

fresh() {
    rm -rf "$1"
    "$host" demo --data "$1" --station SOAK >/dev/null 2>&1
    sql "$1" "select nvl(max(id_producao_automatica), 0) from korva_pcp.producao_automatica"
}

if [[ $what == lock || $what == all ]]; then
    dir="$base/lock"
    first=$(fresh "$dir")
    python3 - "$dir/ERP.db" "$seconds" <<'PY' &
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=60)
end = time.time() + float(sys.argv[2])
bursts = 0
while time.time() < end:
    db.execute("BEGIN IMMEDIATE")
    time.sleep(0.25)
    db.execute("ROLLBACK")
    bursts += 1
    time.sleep(0.05)
print(f"lock held in {bursts} bursts", flush=True)
PY
    locker=$!
    start_line "$dir" 3 $(( seconds * 2 ))
    wait "$started"; rc=$?
    wait "$locker"
    echo "== lock held in bursts (250 ms of 300 ms) for ${seconds} s"
    report "$dir" 3 "$first" "$rc"
fi

if [[ $what == hold ]]; then
    dir="$base/hold"
    first=$(fresh "$dir")
    # The run changes its line's settings when it starts, so the lock comes once it runs.
    start_line "$dir" 3 20
    sleep 3
    python3 - "$dir/ERP.db" <<'PY' &
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=60)
db.execute("BEGIN IMMEDIATE")
print("lock taken", flush=True)
time.sleep(75)
db.execute("ROLLBACK")
print("lock let go after 75 s", flush=True)
PY
    locker=$!
    wait "$started"; rc=$?
    wait "$locker"
    echo "== lock held for 75 s"
    report "$dir" 3 "$first" "$rc"
    sql "$dir" "select mensagem_erro from korva_pcp.producao_automatica where
        id_producao_automatica > $first and mensagem_erro like 'Banco%'" | sed 's/^/    /'
fi

if [[ $what == three || $what == all ]]; then
    dir="$base/three"
    first=$(fresh "$dir")
    pids=()
    for line in 2 3 4; do
        start_line "$dir" "$line" "$seconds"
        pids+=("$started")
    done
    rcs=()
    for pid in "${pids[@]}"; do
        wait "$pid"; rcs+=($?)
    done
    echo "== three stations on one data folder"
    i=0
    for line in 2 3 4; do
        report "$dir" "$line" "$first" "${rcs[$i]}"
        i=$(( i + 1 ))
    done
fi
