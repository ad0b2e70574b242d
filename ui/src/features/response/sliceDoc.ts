// Editor documents of very large texts, built a slice at a time so the page keeps painting.
import { Text } from '@codemirror/state';
import { LineDecoder, type CodedLines } from '../../model/lineCoder';

/** From this length on, a body goes to the editor as a document built in slices. */
export const LARGE_TEXT = 1 << 20;
/**
 * Whether the body editor wraps lines: as the user chose, except for texts of LARGE_TEXT characters and
 * more, where wrapping makes the editor measure every line and costs seconds.
 */
export function wrapsLines(wanted: boolean, length: number): boolean {
  return wanted && length < LARGE_TEXT;
}

/** Characters split into lines per step (cut after a line break, so "\r\n" stays whole). */
export const SLICE_CHARS = 1 << 16;
/** Coded lines made into one document per step. */
const CODED_CHUNK = 1 << 13;
/** Steps run back to back until this much time has passed, then the page gets a turn. */
const BUDGET_MS = 8;

const LINE_BREAK = /\r\n?|\n/;

function sliceEnd(text: string, from: number, size: number): number {
  const end = Math.min(text.length, from + size);
  if (end >= text.length) return text.length;
  const nl = text.lastIndexOf('\n', end - 1);
  if (nl >= from) return nl + 1;
  // A line longer than a slice is cut inside; never between the two halves of "\r\n".
  return text.charCodeAt(end - 1) === 13 && text.charCodeAt(end) === 10 ? end + 1 : end;
}

const linesOf = (text: string, from: number, to: number) => Text.of(text.slice(from, to).split(LINE_BREAK));


/** The document of the text's first slice: what the first screen shows. */
export function firstSliceDoc(text: string, size = SLICE_CHARS): Text {
  return linesOf(text, 0, sliceEnd(text, 0, size));
}

const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

// A timer, not a posted message: the page must get its frames and timers between budgets.
const nextTurn = (): Promise<void> => new Promise((r) => setTimeout(r, 0));

/**
 * The whole text as one document, split into lines a slice at a time with a turn for the page between
 * budgets, the slices' documents joined as they are made (see DocAssembler). Null when stopped before the
 * end.
 */
export async function buildDocInSlices(
  text: string,
  stop: { stopped: boolean },
  options: { size?: number; budgetMs?: number; yieldToPage?: () => Promise<void> } = {},
): Promise<Text | null> {
  const turn = options.yieldToPage ?? nextTurn;
  const assembler = new DocAssembler({
    ...options,
    yieldToPage: async () => {
      await turn();
      if (stop.stopped) assembler.stopped = true;
    },
  });
  await assembler.add(text);
  if (stop.stopped) return null;
  return assembler.finish();
}

/**
 * A document made from a text that arrives in pieces (a stored body as it loads): each piece is split into
 * lines a slice at a time, with a turn for the page between budgets, and each slice's document is appended
 * to the document so far. The editor's tree rebalances only the edge it grows at, so an append stays
 * short; joining equal halves instead (pairwise, like a binary counter) re-cuts both whole trees at the
 * large joins, which held the page for a long frame near the end of a 100 MiB body.
 */
export class DocAssembler {
  /** The text after the last line break so far (it continues in the next piece). */
  private carry = '';
  private doc: Text | null = null;
  private work: Promise<void> = Promise.resolve();
  private started = now();
  stopped = false;

  constructor(private readonly options: { size?: number; budgetMs?: number; yieldToPage?: () => Promise<void> } = {}) {}

  /** Queues a piece; pieces are taken in the order given. */
  add(piece: string): Promise<void> {
    this.work = this.work.then(() => this.take(piece));
    return this.work;
  }

  private readonly decoder = new LineDecoder();

  /**
   * Queues lines coded by the formatter (see lineCoder), taken in order with the pieces: the document
   * gets the decoder's strings as they are, so the page splits nothing and a repeated line is one string.
   */
  addCoded(batches: CodedLines[]): Promise<void> {
    this.work = this.work.then(() => this.takeCoded(batches));
    return this.work;
  }

  private async takeCoded(batches: CodedLines[]): Promise<void> {
    const budget = this.options.budgetMs ?? BUDGET_MS;
    const turn = this.options.yieldToPage ?? nextTurn;
    for (const batch of batches) {
      if (this.stopped) return;
      this.decoder.take(batch);
      const count = batch.ids.length;
      for (let at = 0; at < count && !this.stopped; at += CODED_CHUNK) {
        const to = Math.min(count, at + CODED_CHUNK);
        // Whole lines and the empty line after them, so the next document starts a new line; the text's
        // last line has no break after it. Each chunk's lines are read straight into its own array.
        const chunk = this.decoder.range(batch, at, to, batch.end && to === count ? 0 : 1);
        // Text after the last line break of plain pieces goes first (not so when only coded lines come).
        if (this.carry) {
          chunk[0] = this.carry + chunk[0];
          this.carry = '';
        }
        this.push(Text.of(chunk));
        if (now() - this.started >= budget) {
          await turn();
          this.started = now();
        }
      }
    }
  }

  /** The whole document once every piece is in; null when stopped. */
  async finish(): Promise<Text | null> {
    await this.work;
    if (this.stopped) return null;
    this.push(Text.of(this.carry.split(LINE_BREAK)));
    this.carry = '';
    return this.doc!;
  }

  private push(doc: Text) {
    this.doc = this.doc ? this.doc.append(doc) : doc;
  }

  private async take(piece: string): Promise<void> {
    const size = this.options.size ?? SLICE_CHARS;
    const budget = this.options.budgetMs ?? BUDGET_MS;
    const turn = this.options.yieldToPage ?? nextTurn;
    // A "\r" at the piece's end may be the first half of "\r\n": it waits for the next piece.
    const held = piece.charCodeAt(piece.length - 1) === 13;
    const text = held ? piece.slice(0, -1) : piece;
    let pos = 0;
    while (pos < text.length && !this.stopped) {
      const end = sliceEnd(text, pos, size);
      const segment = text.slice(pos, end);
      pos = end;
      const cut = Math.max(segment.lastIndexOf('\n'), segment.lastIndexOf('\r'));
      if (cut < 0) this.carry += segment;
      else {
        // Whole lines and the empty line after the last break, so the next document starts a new line.
        this.push(Text.of((this.carry + segment.slice(0, cut + 1)).split(LINE_BREAK)));
        this.carry = segment.slice(cut + 1);
      }
      if (now() - this.started >= budget) {
        await turn();
        this.started = now();
      }
    }
    if (held) this.carry += '\r';
  }
}
