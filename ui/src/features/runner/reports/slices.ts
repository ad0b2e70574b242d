// Writers give their text as pieces, so a large report is made in slices between the page's frames.
import { yieldToLoop } from './base64';

/** A writer's output: text pieces, and `null` where the work may pause without writing. */
export type Pieces = Iterable<string | null>;

export function joinPieces(pieces: Pieces, separator: string): string {
  const out: string[] = [];
  for (const p of pieces) if (p !== null) out.push(p);
  return out.join(separator);
}

/** The same text, yielding to the event loop after each `sliceMs` of work. Each slice joins its
 * own pieces, so the last step joins a few long strings instead of every piece at once. */
export async function joinPiecesInSlices(pieces: Pieces, separator: string, sliceMs = 12): Promise<string> {
  const chunks: string[] = [];
  let slice: string[] = [];
  let sliceStart = performance.now();
  let n = 0;
  for (const p of pieces) {
    if (p !== null) slice.push(p);
    if ((++n & 63) === 0 && performance.now() - sliceStart > sliceMs) {
      if (slice.length > 0) chunks.push(slice.join(separator));
      slice = [];
      await yieldToLoop();
      sliceStart = performance.now();
    }
  }
  if (slice.length > 0) chunks.push(slice.join(separator));
  return chunks.join(separator);
}
