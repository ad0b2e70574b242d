// Editor documents of very large texts, built a slice at a time so the page keeps painting.
import { Text } from '@codemirror/state';

/** From this length on, a body goes to the editor as a document built in slices. */
export const LARGE_TEXT = 1 << 20;
/** Characters split into lines per step (cut after a line break, so "\r\n" stays whole). */
export const SLICE_CHARS = 1 << 16;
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
 * The whole text as one document: the text is split into lines a slice at a time, with a turn for the
 * page between budgets, and the document is made from all lines at once (a balanced tree, which the
 * editor walks faster than one grown by appending). Null when stopped before the end.
 */
export async function buildDocInSlices(
  text: string,
  stop: { stopped: boolean },
  options: { size?: number; budgetMs?: number; yieldToPage?: () => Promise<void> } = {},
): Promise<Text | null> {
  const size = options.size ?? SLICE_CHARS;
  const budget = options.budgetMs ?? BUDGET_MS;
  const turn = options.yieldToPage ?? nextTurn;
  const lines: string[] = [];
  let pos = 0;
  let started = now();
  do {
    const end = sliceEnd(text, pos, size);
    const part = text.slice(pos, end).split(LINE_BREAK);
    // A slice ends after a line break (its last piece is empty) or, for a line longer than a slice,
    // inside that line: either way its last piece continues with the next slice's first.
    if (lines.length) lines[lines.length - 1] += part[0];
    else lines.push(part[0]);
    for (let i = 1; i < part.length; i++) lines.push(part[i]);
    pos = end;
    if (pos < text.length && now() - started >= budget) {
      await turn();
      if (stop.stopped) return null;
      started = now();
    }
  } while (pos < text.length);
  return Text.of(lines);
}
