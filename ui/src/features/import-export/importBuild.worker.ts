// Builds one imported document's records away from the page's main thread.
import { answerBuild, type BuildRequest } from './buildDocument';

const scope = self as unknown as { onmessage: ((e: MessageEvent<BuildRequest>) => void) | null; postMessage(m: unknown): void };

scope.onmessage = (event) => {
  scope.postMessage(answerBuild(event.data));
};
