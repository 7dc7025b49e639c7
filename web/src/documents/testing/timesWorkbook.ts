// A time sheet as a spreadsheet program saves it: durations ("[h]:mm", "[mm]:ss"), times of
// day, dates with and without a time, Swiss prices and a stored sum of the durations.
import ExcelJS from "exceljs";

const day = (hours: number, minutes = 0, seconds = 0) =>
  (hours * 3600 + minutes * 60 + seconds) / 86_400;

const HEADERS = ["Aufgabe", "Dauer", "Runde", "Beginn", "Termin", "Tag", "Preis"];

export async function timesWorkbookBytes(): Promise<Uint8Array> {
  const book = new ExcelJS.Workbook();
  const sheet = book.addWorksheet("Zeiten");
  sheet.addRow(HEADERS);
  const rows: [string, number, number, number, Date, Date, number][] = [
    [
      "Labor",
      day(37, 30),
      day(0, 4, 5),
      day(9, 30),
      new Date("2026-12-01T09:30:00Z"),
      new Date("2026-12-01T00:00:00Z"),
      12.5,
    ],
    [
      "Bericht",
      day(1, 30),
      day(0, 1, 15),
      day(14, 15),
      new Date("2027-01-05T16:45:00Z"),
      new Date("2027-01-05T00:00:00Z"),
      3.8,
    ],
    [
      "Lernen",
      day(54),
      day(0, 10),
      day(8),
      new Date("2027-02-10T07:05:00Z"),
      new Date("2027-02-10T00:00:00Z"),
      1250,
    ],
  ];
  for (const row of rows) sheet.addRow(row);
  sheet.addRow(["Summe", { formula: "SUM(B2:B4)", result: day(93) }]);
  for (let row = 2; row <= 5; row += 1) sheet.getCell(row, 2).numFmt = "[h]:mm";
  for (let row = 2; row <= 4; row += 1) {
    sheet.getCell(row, 3).numFmt = "[mm]:ss";
    sheet.getCell(row, 4).numFmt = "hh:mm";
    sheet.getCell(row, 5).numFmt = "dd.mm.yyyy hh:mm";
    sheet.getCell(row, 6).numFmt = "dd.mm.yyyy";
    sheet.getCell(row, 7).numFmt = '"SFr. "#,##0.00';
  }
  return new Uint8Array(await book.xlsx.writeBuffer());
}
