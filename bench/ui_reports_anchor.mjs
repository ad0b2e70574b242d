// The PDF benchmarks' anchor: jsPDF writing the report's texts plainly through its own text(), one
// call per table cell and retry line, in the same embedded font, on the same pages (compressed),
// without colours, styles or cut names: the library's floor for that much text.
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { repo } from '../tests/reports/loadReports.mjs';

const { jsPDF } = createRequire(join(repo, 'ui', 'package.json'))('jspdf');

/** `font`: DejaVu Sans as base64. Returns the file's size in bytes. */
export function plainTextPdf(m, run, font) {
  const doc = new jsPDF({ orientation: 'portrait', unit: 'mm', format: 'a4', compress: true });
  doc.addFileToVFS('DejaVuSans.ttf', font);
  doc.addFont('DejaVuSans.ttf', 'DejaVuSans', 'normal');
  doc.setFont('DejaVuSans', 'normal');
  doc.setFontSize(9);
  let y = 20;
  run.results.forEach((r, i) => {
    if (y + 10.5 > 297 - 20) {
      doc.addPage();
      y = 20;
    }
    const cells = [String(i + 1), m.methodOf(r), m.requestNameOf(r), String(m.statusOf(r)), m.pdfTime(m.timeOf(r)), m.pdfSize(m.sizeOf(r))];
    [22, 30, 45, 115, 135, 160].forEach((x, k) => doc.text(cells[k], x, y));
    y += 7;
    if (r.retryCount > 0) {
      doc.text(`  ↳ Retried ${r.retryCount} time(s)`, 30, y);
      y += 4.9;
    }
  });
  return doc.output('arraybuffer').byteLength;
}
