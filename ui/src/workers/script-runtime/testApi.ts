// What test scripts get beyond the common scripting object: chai's expect and the response helper,
// here with JSON-schema checks (the schema worker's bundle).
import { loadChai } from 'virtual:lazy-chai';
import { bodyText, createResponseHelper } from './response';
import { checkJsonSchema } from './schema';
import type { TestApi } from './run';

export const testApi: TestApi = { expect: () => loadChai().expect, createResponse: (r) => createResponseHelper(r, checkJsonSchema), bodyText };
