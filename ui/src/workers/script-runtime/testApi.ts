// What test scripts get beyond the common scripting object: chai's expect and the response helper.
import { expect } from 'chai';
import { bodyText, createResponseHelper } from './response';
import type { TestApi } from './scripting';

export const testApi: TestApi = { expect, createResponse: createResponseHelper, bodyText };
