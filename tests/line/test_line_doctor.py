"""The doctor and the store: the database, and what it lacks of the directory."""

from __future__ import annotations

import json
import os
import sqlite3
from pathlib import Path
from typing import Any

import pytest
from store_bench import keep, record

from amt_line.store import Store
from amt_line.store.gap import synchronise
from amt_station.cli import main

CHECK = "store"


class Station:
    """The doctor's word about the store of a directory."""

    def __init__(self, folder: Path, capsys: pytest.CaptureFixture[str]) -> None:
        self.records = folder / "records"
        self.records.mkdir()
        self.file = folder / "line.sqlite"
        self.url = f"sqlite:///{self.file}"
        self._capsys = capsys

    def keep(self, *numbers: int) -> None:
        """Records of runs, as files."""
        for number in numbers:
            keep(self.records, record(number))

    def deliver(self) -> None:
        """All of them into the database."""
        with Store.open(self.url) as database:
            synchronise(database, self.records)

    def told(self, url: str = "") -> dict[str, Any]:
        """What is found."""
        status = main.run(["--json", "doctor", "--records", str(self.records), "--store",
                           url or self.url])
        told = json.loads(self._capsys.readouterr().out)
        assert told["exit_status"] == status != 0
        (found,) = [row for row in told["findings"] if row["check"] == CHECK]
        return dict(found)


@pytest.fixture
def station(tmp_path: Path, capsys: pytest.CaptureFixture[str],
            monkeypatch: pytest.MonkeyPatch) -> Station:
    """A station without a handset."""
    for name in [name for name in os.environ if name.startswith("AMT_STATION_")]:
        monkeypatch.delenv(name)
    monkeypatch.setenv("XDG_STATE_HOME", str(tmp_path / "state"))
    return Station(tmp_path, capsys)


def test_nothing_is_there_yet(station: Station) -> None:
    found = station.told()
    assert (found["level"], found["text"]) == (
        "ok", f"{station.file} is not there yet; the first run makes it")
    assert not station.file.exists()


def test_it_has_everything(station: Station) -> None:
    station.keep(1, 2)
    station.deliver()
    found = station.told()
    assert (found["level"], found["text"]) == (
        "ok", f"{station.url} answers and has all 2 records of {station.records}")


def test_it_lacks_something(station: Station) -> None:
    station.keep(1)
    station.deliver()
    station.keep(2, 3)
    found = station.told()
    assert (found["level"], found["exit_status"]) == ("warning", 8)
    assert found["text"] == f"{station.url} lacks 2 records of 3 records in {station.records}"
    assert "amt-station store sync" in found["advice"]


def test_it_is_not_there_but_records_are(station: Station) -> None:
    station.keep(1)
    found = station.told()
    assert found["level"] == "warning" and "1 record" in found["text"]
    assert not station.file.exists()


def test_it_is_something_else(station: Station) -> None:
    with sqlite3.connect(station.file) as database:
        database.execute("CREATE TABLE runs (mine TEXT)")
    found = station.told()
    assert (found["level"], found["exit_status"]) == ("error", 7)
    assert "tables of something else" in found["text"]


def test_it_is_no_database(station: Station) -> None:
    station.file.write_text("no database at all, but long enough to be taken for one" * 20)
    found = station.told()
    assert (found["level"], found["exit_status"]) == ("error", 7)


def test_it_is_away(station: Station) -> None:
    found = station.told("postgresql+psycopg2://amt:secret@127.0.0.1:1/line")
    assert (found["level"], found["exit_status"]) == ("error", 7)
    assert "127.0.0.1" in found["text"] and "secret" not in json.dumps(found)
    assert "start the database" in found["advice"]


def test_no_url_of_a_store(station: Station) -> None:
    found = station.told("mysql://x")
    assert (found["level"], found["exit_status"]) == ("error", 2)
    assert "is no database that can be used" in found["text"]
