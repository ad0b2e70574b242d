import { readFileSync } from 'node:fs';
import { jsPDF } from 'jspdf';
import { describe, expect, it } from 'vitest';
import { textWriter } from './pdfText';

const font = readFileSync(new URL('./fonts/DejaVuSans.ttf', import.meta.url)).toString('latin1');

type Face = ['helvetica', 'normal' | 'bold' | 'italic'] | ['DejaVuSans', 'normal'];

function newDoc() {
  const doc = new jsPDF({ unit: 'mm', format: 'a4', compress: true });
  doc.addFileToVFS('DejaVuSans.ttf', font);
  doc.addFont('DejaVuSans.ttf', 'DejaVuSans', 'normal');
  doc.text('first', 20, 20);
  return doc;
}

const pageOps = (doc: jsPDF) => (doc.internal as unknown as { pages: string[][] }).pages[1]!;

const texts = [
  'Fetch record 12',
  'a (b) c\\d ((x)) \\',
  '  leading and trailing  ',
  '...',
  '0ms',
  '1024.00 KB',
  'Получить запись 7',
  '  ↳ Retried 2 time(s)',
  'Ωμέγα (x) [y] {z} <a>',
  'Ünïcödé € ‰ – “q”',
  '東京の API',
  'שלום עולם',
  'مرحبا (1)',
  'emoji 🚀',
  'Tab\there',
  'Line\nbreak',
  'soft\u00adhyphen',
  'mark\u200fhere',
  'x',
];

describe('the text writer', () => {
  it.each<[string, Face, number, [number, number, number]]>([
    ['Helvetica 9', ['helvetica', 'normal'], 9, [156, 163, 175]],
    ['Helvetica bold 14', ['helvetica', 'bold'], 14, [31, 41, 55]],
    ['Helvetica italic 10', ['helvetica', 'italic'], 10, [239, 68, 68]],
    ['DejaVu Sans 9', ['DejaVuSans', 'normal'], 9, [34, 197, 94]],
    ['DejaVu Sans 8', ['DejaVuSans', 'normal'], 8, [156, 163, 175]],
  ])('%s writes what text() writes, and the same font subset', (_label, face, size, [r, g, b]) => {
    const fast = newDoc();
    const slow = newDoc();
    for (const d of [fast, slow]) {
      d.setFont(face[0], face[1]);
      d.setFontSize(size);
      d.setTextColor(r, g, b);
    }
    let applied = 0;
    const write = textWriter(fast, () => applied++);
    const ascii = face[0] === 'helvetica';
    texts.forEach((s, i) => {
      // The built-in fonts get printable ASCII only: other texts go to the embedded font.
      if (ascii && !/^[\x20-\x7e]*$/.test(s)) return;
      const y = 30 + (i % 30) * 7;
      write(s, 45, y, 'state');
      slow.text(s, 45, y);
    });
    write('', 45, 100, 'state');
    expect(pageOps(fast)).toEqual(pageOps(slow));
    // Through text(): the writer's first text (before jsPDF has written a second one) and the one
    // it learns from; in the embedded font also the eight texts jsPDF could shape or reorder.
    expect(applied).toBe(ascii ? 2 : 10);
    const out = (d: jsPDF) => d.output().replace(/\/CreationDate \(D:[^)]*\)/, '').replace(/\/ID \[[^\]]*\]/, '');
    expect(out(fast)).toBe(out(slow));
  });

  it('keeps states apart by their keys and learns each from jsPDF', () => {
    const fast = newDoc();
    const slow = newDoc();
    const write = textWriter(fast, () => undefined);
    const steps: [number, string][] = [
      [9, 'nine'],
      [12, 'twelve'],
      [9, 'nine again'],
      [12, 'twelve (again)'],
    ];
    steps.forEach(([size, s], i) => {
      fast.setFontSize(size);
      slow.setFontSize(size);
      write(s, 20 + i, 40 + i * 7, `size ${size}`);
      slow.text(s, 20 + i, 40 + i * 7);
    });
    expect(pageOps(fast)).toEqual(pageOps(slow));
  });
});
