import QtQuick
import QtTest
import Vantrel

// The stream information card keeps its rows while a new reading of as many rows comes in each
// second: the same row items show the new values; a reading of another length makes them anew.
Rectangle {
    id: stage
    width: 1280
    height: 720
    color: "black"

    StreamInfoPanel { id: panel; x: 800; y: 28; title: "Harbour Lights" }

    function reading(bitrate, count) {
        const rows = [{label: "Picture", value: "1920 × 1080", warn: false, accent: false},
                      {label: "Video", value: bitrate, warn: false, accent: true},
                      {label: "Dropped", value: "3 frames", warn: true, accent: false}]
        return rows.slice(0, count === undefined ? rows.length : count)
    }

    TestCase {
        name: "StreamInfo"
        when: windowShown

        function valueOf(row) { return row.children[1] }

        function test_a_new_reading_keeps_the_rows_and_shows_its_values() {
            panel.rows = stage.reading("4.1 Mb/s")
            const rows = [0, 1, 2].map(i => findChild(panel, "infoRow" + i))
            rows.forEach(r => verify(r !== null))
            compare(valueOf(rows[1]).text, "4.1 Mb/s")
            verify(Qt.colorEqual(valueOf(rows[1]).color, VT.amber))
            verify(Qt.colorEqual(valueOf(rows[2]).color, "#FF8A80"))

            panel.rows = stage.reading("5.3 Mb/s")
            for (let i = 0; i < 3; ++i)
                verify(findChild(panel, "infoRow" + i) === rows[i], "row " + i + " kept")
            compare(valueOf(rows[0]).text, "1920 × 1080")
            compare(valueOf(rows[1]).text, "5.3 Mb/s")

            panel.rows = stage.reading("5.3 Mb/s", 2)
            tryVerify(() => findChild(panel, "infoRow2") === null, 1000, "the third row goes")
            compare(valueOf(findChild(panel, "infoRow1")).text, "5.3 Mb/s")
            panel.rows = []
            tryVerify(() => findChild(panel, "infoRow0") === null, 1000, "no reading, no rows")
            panel.rows = stage.reading("6.0 Mb/s")
            compare(valueOf(findChild(panel, "infoRow1")).text, "6.0 Mb/s")
        }
    }
}
