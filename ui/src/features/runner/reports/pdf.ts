// The PDF report (jsPDF, A4 portrait, mm). Loaded only when a PDF is exported.
// Text that is plain ASCII prints in the built-in Helvetica; anything else (non-Latin names, "↳",
// locale dates) prints in the embedded DejaVu Sans, which the built-in fonts cannot show.
import { jsPDF } from 'jspdf';
import type { RunRecord } from '../types';
import { yieldToLoop } from './base64';
import { textWriter } from './pdfText';
import {
  iterationCountOf,
  localDateTime,
  methodOf,
  pdfSize,
  pdfTime,
  requestNameOf,
  resultPassed,
  runDate,
  runTotals,
  sizeOf,
  statusOf,
  timeOf,
} from './format';

type RGB = [number, number, number];

export const PDF_LAYOUT = {
  pageWidth: 210,
  pageHeight: 297,
  margin: 20,
  lineHeight: 7,
  contentWidth: 170,
  colors: {
    header: [41, 98, 255] as RGB,
    success: [34, 197, 94] as RGB,
    failure: [239, 68, 68] as RGB,
    text: [31, 41, 55] as RGB,
    lightGray: [156, 163, 175] as RGB,
    tableHeader: [240, 240, 240] as RGB,
  },
  /** Column widths of the results table: index, method, name, status, time (size takes the rest). */
  columns: [10, 15, 70, 20, 25],
  nameWidth: 65,
};

export const UNICODE_FONT = 'DejaVuSans';
const UNICODE_FILE = 'DejaVuSans.ttf';

export interface PdfOptions {
  /** DejaVu Sans TTF data as base64 or as a binary string (one character per byte, which jsPDF
   * reads without decoding). */
  font: string;
  locale?: string;
  /** "Generated … on" time; now by default. */
  now?: Date;
  /** Longest stretch of work between two yields to the event loop. */
  sliceMs?: number;
}

const ASCII = /^[\x20-\x7e]*$/;


export { bytesToBase64 } from './base64';

export async function buildPdfReport(run: RunRecord, opts: PdfOptions): Promise<Uint8Array> {
  const { margin, pageHeight, pageWidth, lineHeight, contentWidth, colors } = PDF_LAYOUT;
  const doc = new jsPDF({ orientation: 'portrait', unit: 'mm', format: 'a4', compress: true });
  doc.addFileToVFS(UNICODE_FILE, opts.font);
  doc.addFont(UNICODE_FILE, UNICODE_FONT, 'normal');

  // The drawing state is kept here and handed to the document only when jsPDF itself writes or
  // measures text: the text writer needs none of it, and equal states share one key.
  let style: 'normal' | 'bold' | 'italic' = 'normal';
  let current = '';
  let size = 0;
  let ink: RGB = colors.text;
  let state = '';
  const given = { font: '', size: 0, ink: null as RGB | null };
  const restate = () => {
    state = `${current}|${size}|${ink.join(',')}`;
  };
  const sync = () => {
    if (given.font !== current) {
      if (current === UNICODE_FONT) doc.setFont(UNICODE_FONT, 'normal');
      else doc.setFont('helvetica', current.slice('helvetica/'.length));
      given.font = current;
    }
    if (given.size !== size) doc.setFontSize((given.size = size));
    if (given.ink !== ink) {
      given.ink = ink;
      doc.setTextColor(ink[0], ink[1], ink[2]);
    }
  };
  const useFontFor = (text: string) => {
    const want = ASCII.test(text) ? `helvetica/${style}` : UNICODE_FONT;
    if (want === current) return;
    current = want;
    restate();
  };
  const setStyle = (s: typeof style) => {
    style = s;
  };
  const fontSize = (n: number) => {
    if (n === size) return;
    size = n;
    restate();
  };
  const color = (c: RGB) => {
    if (c === ink) return;
    ink = c;
    restate();
  };
  const write = textWriter(doc, sync);
  const text = (s: string, x: number, yy: number) => {
    useFontFor(s);
    write(s, x, yy, state);
  };

  let y = margin;
  const pageBreak = (need: number) => {
    if (y + need > pageHeight - margin) {
      doc.addPage();
      y = margin;
    }
  };
  const separator = () => {
    doc.setDrawColor(...colors.lightGray);
    doc.line(margin, y, pageWidth - margin, y);
    y += 5;
  };

  const results = run.results ?? [];
  const totals = runTotals(results);

  // Title
  fontSize(20);
  setStyle('normal');
  color(colors.header);
  text('Collection Run Report', margin, y);
  y += 14;

  // Run facts
  fontSize(12);
  const fact = (label: string, value: string, valueColor: RGB = colors.text) => {
    color(colors.text);
    setStyle('bold');
    text(label, margin, y);
    setStyle('normal');
    color(valueColor);
    text(value, margin + 30, y);
  };
  fact('Collection:', String(run.collectionName ?? ''));
  y += 7;
  fact('Environment:', String(run.environmentName ?? ''));
  y += 7;
  fact('Date:', localDateTime(runDate(run), opts.locale));
  y += 7;
  const status = String(run.status || 'completed');
  fact('Status:', status.charAt(0).toUpperCase() + status.slice(1), status === 'stopped' ? colors.failure : colors.success);
  y += 10.5;

  // Configuration
  const o = run.options;
  if (o && ((o.delayMs ?? 0) > 0 || (o.retryCount ?? 0) > 0 || o.stopOnFailure)) {
    fontSize(14);
    setStyle('bold');
    color(colors.text);
    text('Configuration', margin, y);
    y += 7;
    fontSize(10);
    setStyle('normal');
    color(colors.lightGray);
    const lines: string[] = [];
    if ((o.delayMs ?? 0) > 0) lines.push(`• Delay between requests: ${o.delayMs}ms`);
    if ((o.retryCount ?? 0) > 0) lines.push(`• Retry failed requests: ${o.retryCount} times (delay: ${o.retryDelayMs || 1000}ms)`);
    if (o.stopOnFailure) lines.push('• Stop on first failure: enabled');
    for (const l of lines) {
      text(l, margin + 5, y);
      y += 5.6;
    }
    y += 3.5;
  }
  separator();

  // Summary
  fontSize(14);
  setStyle('bold');
  color(colors.text);
  text('Summary', margin, y);
  y += 8.4;
  fontSize(11);
  const cells: [string, string, RGB][] = [
    ['Total', String(totals.total), colors.text],
    ['Passed', String(totals.passed), colors.success],
    ['Failed', String(totals.failed), colors.failure],
    ['Total Time', pdfTime(totals.timeMs), colors.text],
  ];
  cells.forEach(([label, value, c], k) => {
    const x = margin + k * 42.5;
    color(c);
    setStyle('bold');
    text(label, x, y);
    setStyle('normal');
    text(value, x, y + 4.9);
  });
  y += 14;
  fontSize(10);
  color(colors.lightGray);
  text(`Total response size: ${pdfSize(totals.sizeBytes)}`, margin, y);
  y += 10.5;
  separator();

  // Results
  fontSize(14);
  setStyle('bold');
  color(colors.text);
  text('Request Results', margin, y);
  y += 10.5;
  if (results.length === 0) {
    fontSize(10);
    setStyle('italic');
    color(colors.lightGray);
    text('No requests executed', margin, y);
    y += 7;
  } else {
    const [wIndex, wMethod, wName, wStatus, wTime] = PDF_LAYOUT.columns as [number, number, number, number, number];
    const xMethod = margin + wIndex;
    const xName = xMethod + wMethod;
    const xStatus = xName + wName;
    const xTime = xStatus + wStatus;
    const xSize = xTime + wTime;
    fontSize(9);
    setStyle('bold');
    doc.setFillColor(...colors.tableHeader);
    doc.rect(margin, y - 4, contentWidth, 7, 'F');
    color(colors.text);
    text('#', margin + 2, y);
    text('Method', xMethod, y);
    text('Request Name', xName, y);
    text('Status', xStatus, y);
    text('Time', xTime, y);
    text('Size', xSize, y);
    y += lineHeight;
    setStyle('normal');

    // The longest prefix that still fits with "..." (what dropping one character at a time from
    // the end gives), from one width table per name instead of a measurement per try.
    const sumFrom = (xs: number[], from: number) => {
      let t = 0;
      for (let j = from; j < xs.length; j++) t += xs[j]!;
      return t;
    };
    // The width of "..." after each last character, once per font and character.
    const ellipsis = new Map<string, number>();
    const fitName = (name: string): string => {
      useFontFor(name);
      sync();
      const scale = doc.getFontSize() / doc.internal.scaleFactor;
      const limit = PDF_LAYOUT.nameWidth / scale;
      const units = doc.getCharWidthsArray(name) as number[];
      if (sumFrom(units, 0) <= limit) return name;
      const chars = Array.from(name);
      const prefix = [0];
      let unit = 0;
      for (const c of chars) {
        let w = prefix[prefix.length - 1]!;
        for (let j = 0; j < c.length; j++) w += units[unit++] ?? 0;
        prefix.push(w);
      }
      const tail = (last: string) => {
        const key = `${current}|${last}`;
        let w = ellipsis.get(key);
        if (w === undefined) ellipsis.set(key, (w = sumFrom(doc.getCharWidthsArray(last + '...') as number[], last.length)));
        return w;
      };
      const fits = (n: number) => prefix[n]! + tail(n > 0 ? chars[n - 1]! : '') <= limit;
      let lo = 0;
      let hi = chars.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
      }
      return chars.slice(0, lo).join('') + '...';
    };

    // Names repeat across iterations: each is measured once.
    const fitted = new Map<string, string>();
    const slice = opts.sliceMs ?? 25;
    let sliceStart = performance.now();
    for (let i = 0; i < results.length; i++) {
      const r = results[i]!;
      pageBreak(10.5);
      const rowColor = resultPassed(r) ? colors.success : colors.failure;
      fontSize(9);
      color(colors.lightGray);
      setStyle('normal');
      text(String(i + 1), margin + 2, y);
      color(rowColor);
      setStyle('bold');
      text(methodOf(r), xMethod, y);
      setStyle('normal');
      color(colors.text);
      // The cut name prints in the font its whole name was measured in.
      const name = requestNameOf(r);
      let shown = fitted.get(name);
      if (shown === undefined) fitted.set(name, (shown = fitName(name)));
      useFontFor(name);
      write(shown, xName, y, state);
      color(rowColor);
      text(String(statusOf(r)), xStatus, y);
      color(colors.text);
      text(pdfTime(timeOf(r)), xTime, y);
      text(pdfSize(sizeOf(r)), xSize, y);
      y += lineHeight;
      const retries = Number(r.retryCount) || 0;
      if (retries > 0) {
        fontSize(8);
        color(colors.lightGray);
        text(`  ↳ Retried ${retries} time(s)`, margin + 10, y);
        fontSize(9);
        y += 4.9;
      }
      if (performance.now() - sliceStart > slice) {
        await yieldToLoop();
        sliceStart = performance.now();
      }
    }
  }

  // Footer
  y += 7;
  pageBreak(14);
  separator();
  fontSize(8);
  setStyle('normal');
  color(colors.lightGray);
  text(`Generated by Tolvek API Client on ${localDateTime(opts.now ?? new Date(), opts.locale)}`, margin, y);

  await yieldToLoop();
  return new Uint8Array(doc.output('arraybuffer'));
}
