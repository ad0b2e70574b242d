// What test scripts get beyond the common scripting object: chai's expect and the response helper,
// here with JSON-schema checks (the schema worker's bundle).
import { scriptExpect } from './expect';
import { bodyText, createResponseHelper } from './response';
import { checkJsonSchema } from './schema';
import type { TestApi } from './run';

export const testApi: TestApi = { expect: scriptExpect, createResponse: (r) => createResponseHelper(r, checkJsonSchema), bodyText };
