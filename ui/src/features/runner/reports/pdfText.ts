// Single-line text written the way jsPDF's own text() writes it, without that call's pipeline
// (option parsing, the text plugins' passes, array copies), which is most of a large report's time.
// Each drawing state is first written by text() itself, and its operator prefix is kept only when
// the rest of that output is exactly what this writer makes. Any other state, and any text the
// plugins could change (right-to-left scripts, controls, line breaks), stays with text().
import type { jsPDF } from 'jspdf';

/** What the built-in fonts print unchanged: printable ASCII. */
const PLAIN = /^[\x20-\x7e]*$/;
/** What jsPDF's shaping and reordering passes leave unchanged in an embedded font: left-to-right
 * scripts, punctuation, symbols and arrows; no controls, no soft hyphen, no direction marks. */
const LEFT_TO_RIGHT = /^[\x20-\x7e\u00a0-\u00ac\u00ae-\u058f\u2010-\u2027\u2030-\u205f\u2070-\u2bff]*$/;
const ESCAPED = /[\\()]/;

interface Font {
  encoding: string;
  metadata?: { cmap?: { unicode: { codeMap: Record<number, number> } }; Unicode?: unknown };
}

interface Internal {
  write(s: string): void;
  getFont(): Font;
  pages: string[][];
  getCurrentPageInfo(): { pageNumber: number };
}

interface Learned {
  prefix: string;
  /** The embedded font's glyph-id encoding, else the built-in fonts' escaped text. */
  identity: boolean;
  font: Font;
}

/** Writes `s` with its left end at (x, y) in the caller's drawing state, which `state` names (the
 * caller's own key for font, style, size and colour: equal keys, equal states). */
export type TextWriter = (s: string, x: number, y: number, state: string) => void;

/** `apply` hands the caller's drawing state to the document; it runs before jsPDF writes a text. */
export function textWriter(doc: jsPDF, apply: () => void): TextWriter {
  const internal = doc.internal as unknown as Internal;
  const api = doc as unknown as {
    getHorizontalCoordinateString(x: number): string;
    getVerticalCoordinateString(y: number): string;
    pdfEscape16(s: string, font: Font): string;
  };
  const learned = new Map<string, Learned | null>();
  const xs = new Map<number, string>();
  const ys = new Map<number, string>();
  let calls = 0;

  const position = (x: number, y: number): string => {
    let a = xs.get(x);
    if (a === undefined) xs.set(x, (a = String(api.getHorizontalCoordinateString(x))));
    let b = ys.get(y);
    if (b === undefined) ys.set(y, (b = String(api.getVerticalCoordinateString(y))));
    return `${a} ${b} Td\n`;
  };

  // The embedded font drops characters it has no glyph for (those under U+0100 stay), then
  // writes glyph ids; jsPDF's own escape also records the glyphs the font subset must keep.
  const glyphs = (s: string, font: Font): string => {
    const map = font.metadata && Object.prototype.hasOwnProperty.call(font.metadata, 'cmap') ? font.metadata.cmap!.unicode.codeMap : undefined;
    const keepLow = !!font.metadata && Object.prototype.hasOwnProperty.call(font.metadata, 'Unicode');
    let kept = '';
    for (let i = 0; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if ((map && map[c]) || (c < 256 && keepLow)) kept += s[i];
    }
    return `<${api.pdfEscape16(kept, font)}>`;
  };
  const plain = (s: string): string =>
    ESCAPED.test(s) ? `(${s.replace(/\\/g, '\\\\').replace(/\(/g, '\\(').replace(/\)/g, '\\)')})` : `(${s})`;
  const content = (s: string, identity: boolean, font: Font) => (identity ? glyphs(s, font) : plain(s));
  const fits = (s: string, identity: boolean) => (identity ? LEFT_TO_RIGHT : PLAIN).test(s);

  const learn = (s: string, x: number, y: number): Learned | null | undefined => {
    const font = internal.getFont();
    const identity = font.encoding === 'Identity-H';
    if (!identity && font.encoding !== 'WinAnsiEncoding') return null;
    if (!fits(s, identity)) return undefined;
    const page = internal.pages[internal.getCurrentPageInfo().pageNumber];
    const last = page?.[page.length - 1];
    const tail = position(x, y) + content(s, identity, font) + ' Tj\nET';
    if (typeof last !== 'string' || !last.startsWith('BT\n') || !last.endsWith(tail)) return null;
    return { prefix: last.slice(0, last.length - tail.length), identity, font };
  };

  return (s, x, y, state) => {
    if (s.length === 0) return; // text() writes nothing for it either
    const known = learned.get(state);
    if (known && fits(s, known.identity)) {
      internal.write(known.prefix + position(x, y) + content(s, known.identity, known.font) + ' Tj\nET');
      return;
    }
    apply();
    doc.text(s, x, y);
    // The document's first text sets its character spacing, so later texts write one more operator.
    if (known === undefined && calls > 0) {
      const l = learn(s, x, y);
      if (l !== undefined) learned.set(state, l);
    }
    calls++;
  };
}
