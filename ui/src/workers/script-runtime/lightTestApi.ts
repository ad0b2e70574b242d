// The test API of the everyday test worker: chai (evaluated when a step needs it) and the response
// helper without ajv. A script the
// page did not expect to validate (its text never names the check) and that calls `jsonSchema`
// anyway asks the page, through `handOver`, to run it again from the start in a schema worker; the
// page ends this worker as soon as the request arrives, so nothing of this run is kept.
import { scriptExpect } from './expect';
import { bodyText, createResponseHelper, type SchemaCheck } from './response';
import type { TestApi } from './run';

export const HANDOVER_MESSAGE = 'This run continues in a worker with JSON-schema support.';

export function lightTestApi(handOver: () => void): TestApi {
  const check: SchemaCheck = () => {
    handOver();
    // Stops the script here; should it catch this, the page has already ended the run.
    throw new Error(HANDOVER_MESSAGE);
  };
  return { expect: scriptExpect, createResponse: (r) => createResponseHelper(r, check), bodyText };
}
