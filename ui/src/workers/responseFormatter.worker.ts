// The page's one long-lived formatter worker: large bodies, path suggestions and JSONPath filters.
import { answerFormatterRequest, type FormatterRequest } from './responseFormat';

const scope = self as unknown as { onmessage: ((e: MessageEvent<FormatterRequest>) => void) | null; postMessage(m: unknown): void };

scope.onmessage = (event) => {
  scope.postMessage(answerFormatterRequest(event.data));
};
