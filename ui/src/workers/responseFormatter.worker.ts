// The page's formatter worker: large bodies, path suggestions and JSONPath filters.
import { answerFormatterRequest, type FormatterRequest, type StreamAnswer } from './responseFormat';

const scope = self as unknown as { onmessage: ((e: MessageEvent<FormatterRequest>) => void) | null; postMessage(m: unknown, transfer?: Transferable[]): void };

scope.onmessage = (event) => {
  const answer = answerFormatterRequest(event.data);
  // Coded lines move to the page instead of being copied.
  const lines = (answer.payload as StreamAnswer | null)?.lines;
  if (Array.isArray(lines)) scope.postMessage(answer, lines.map((l) => l.ids.buffer as ArrayBuffer));
  else scope.postMessage(answer);
};
