// The response helper of test scripts: fields, header access, body text and JSON, and the assertions,
// each of which throws chai's assertion error on failure. A check that surely passes returns
// without chai; any other runs as chai's own assertion, which decides and words the failure, so
// chai is evaluated only in a run that needs it.
import { loadChai } from 'virtual:lazy-chai';
import { scriptExpect } from './expect';
import type { ScriptResponse } from './types';

export const NOT_JSON_MESSAGE = 'Response body is not valid JSON';

/** Validates the JSON body against a schema; throws chai's assertion error on failure. */
export type SchemaCheck = (json: unknown, schema: object) => void;

export function bodyText(response: ScriptResponse | undefined): string {
  const body = response?.body;
  if (typeof body === 'string') return body;
  return JSON.stringify(body === undefined || body === null ? '' : body);
}

function bodyJson(response: ScriptResponse | undefined): unknown {
  const body = response?.body;
  if (body !== null && typeof body === 'object') return body;
  try {
    return JSON.parse(bodyText(response));
  } catch {
    throw new Error(NOT_JSON_MESSAGE);
  }
}

function headerValue(headers: Record<string, string | string[]> | undefined, name: unknown): string | string[] | undefined {
  if (!headers) return undefined;
  const wanted = String(name).toLowerCase();
  const found: (string | string[])[] = [];
  for (const key of Object.keys(headers)) if (key.toLowerCase() === wanted) found.push(headers[key]!);
  if (found.length === 0) return undefined;
  if (found.length === 1) return Array.isArray(found[0]) ? [...found[0]] : found[0];
  return found.flat();
}

function atPath(value: unknown, path: string): unknown {
  let cur = value;
  for (const step of path.split('.')) {
    if (cur === null || cur === undefined) return undefined;
    cur = (cur as Record<string, unknown>)[step];
  }
  return cur;
}

export function createResponseHelper(response: ScriptResponse | undefined, checkSchema: SchemaCheck) {
  const code = response?.status ?? 0;
  const statusText = response?.statusText ?? '';
  const headers = {
    get: (name: string) => headerValue(response?.headers, name),
    all: () => ({ ...(response?.headers ?? {}) }),
  };
  const expect = (value: unknown, message?: string) => loadChai().expect(value, message);
  const inRange = (lo: number, hi: number, what: string) => {
    if (!(typeof code === 'number' && code >= lo && code <= hi)) expect(code, what).to.be.within(lo, hi);
  };
  const exactly = (n: number, what: string) => {
    if (code !== n) expect(code, what).to.equal(n);
  };

  const have = {
    status(x: unknown) {
      if (typeof x === 'number') {
        if (code !== x) expect(code, 'Response status code').to.equal(x);
      } else if (statusText !== x) expect(statusText, 'Response status text').to.equal(x);
    },
    header(name: string, value?: unknown) {
      const got = headerValue(response?.headers, name);
      if (got === undefined) expect(got, `Response header "${name}"`).to.not.equal(undefined);
      if (value === undefined) return;
      if (Array.isArray(got) && !Array.isArray(value)) {
        if (typeof value !== 'string' || !got.includes(value)) expect(got, `Response header "${name}"`).to.include(value);
      } else if (typeof value !== 'string' || got !== value) expect(got, `Response header "${name}"`).to.deep.equal(value);
    },
    body(text: unknown) {
      const body = bodyText(response);
      const wanted = String(text);
      if (!body.includes(wanted)) expect(body, 'Response body').to.include(wanted);
    },
    jsonBody(path?: string) {
      const json = bodyJson(response);
      return path === undefined || path === null || path === '' ? scriptExpect(json) : scriptExpect(atPath(json, String(path)));
    },
    jsonSchema(schema: object) {
      checkSchema(bodyJson(response), schema);
    },
  };
  const be = {};
  const statusChecks: [string, () => unknown][] = [
    ['ok', () => inRange(200, 299, 'Expected a 2xx status')],
    ['accepted', () => exactly(202, 'Expected status 202 Accepted')],
    ['badRequest', () => exactly(400, 'Expected status 400 Bad Request')],
    ['unauthorized', () => exactly(401, 'Expected status 401 Unauthorized')],
    ['forbidden', () => exactly(403, 'Expected status 403 Forbidden')],
    ['notFound', () => exactly(404, 'Expected status 404 Not Found')],
    ['serverError', () => inRange(500, 599, 'Expected a 5xx status')],
  ];
  for (const [name, check] of statusChecks)
    Object.defineProperty(be, name, {
      enumerable: true,
      get() {
        check();
        return be;
      },
    });

  return {
    code,
    status: statusText,
    responseTime: response?.time ?? 0,
    headers,
    text: () => bodyText(response),
    json: () => bodyJson(response),
    to: { have, be },
  };
}
