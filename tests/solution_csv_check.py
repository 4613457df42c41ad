"""Reads a rover solution CSV back with Python's csv module and compares it, row by row, with the
RTKLIB .pos file it came from, parsed here on its own: one row per record, the GPS time stamps 18 s
earlier in UTC, the status word of each Q. Prints the row count; exits 1 on the first difference."""
import csv
import datetime
import sys

STATUS = {1: "rtk_fixed", 2: "rtk_float", 5: "single"}


def main(csv_path, pos_path):
    records = []
    with open(pos_path) as pos:
        for line in pos:
            if line.startswith("%") or not line.strip():
                continue
            f = line.split()
            gpst = datetime.datetime.strptime(f[0] + " " + f[1], "%Y/%m/%d %H:%M:%S.%f")
            records.append((gpst - datetime.timedelta(seconds=18), f[2], f[3], f[4], int(f[5]), f[6]))
    with open(csv_path, newline="") as out:
        rows = list(csv.reader(out))
    assert rows[0] == ["# remark:"], rows[0]
    assert rows[1][0].startswith("# reference pos: "), rows[1]
    assert rows[2] == ["# pt", "lat", "lon", "h", "ns", "status", "timestamp (UTC)"], rows[2]
    body = rows[3:]
    assert len(body) == len(records), (len(body), len(records))
    for i, (row, (utc, lat, lon, h, q, ns)) in enumerate(zip(body, records), start=1):
        stamp = datetime.datetime.strptime(row[6], "%Y-%m-%dT%H:%M:%S%z" if "." not in row[6]
                                           else "%Y-%m-%dT%H:%M:%S.%f%z")
        assert row[0] == str(i), row
        assert stamp.replace(tzinfo=None) == utc and row[6].endswith("Z"), (row, utc)
        assert float(row[1]) == float(lat) and float(row[2]) == float(lon), (row, lat, lon)
        assert float(row[3]) == float(h) and row[4] == ns, (row, h, ns)
        assert row[5] == STATUS.get(q, "invalid"), (row, q)
    print(len(body))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
