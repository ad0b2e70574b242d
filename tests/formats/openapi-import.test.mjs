// Public OpenAPI documents (the example package in JSON and YAML, GitHub's REST description) through
// the page's importer and the store: each validated by swagger-parser first; one request per
// operation; path templates as path parameters; broken copies refused with the store unchanged.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadBundle, loadYaml, peers } from './lib/bundle.mjs';
import { swaggerParser } from './lib/peers.mjs';

const m = await loadBundle();
const SwaggerParser = await swaggerParser();
const yaml = await loadYaml();
const METHODS = ['get', 'post', 'put', 'patch', 'delete', 'head', 'options', 'trace'];

const examples = [];
for (const v of ['2.0', '3.0', '3.1'])
  for (const form of ['json', 'yaml']) {
    const folder = join(peers, '@readme', 'oas-examples', v, form);
    for (const f of readdirSync(folder)) if (/\.(json|ya?ml)$/.test(f)) examples.push(join(folder, f));
  }
const octokit = join(peers, '@octokit', 'openapi', 'generated', 'api.github.com.json');

/** Operations counted from the parsed document, independently of the importer. */
function operations(doc) {
  const out = [];
  const local = (v) => (v?.$ref?.startsWith('#/') ? v.$ref.slice(2).split('/').reduce((o, k) => o?.[k.replace(/~1/g, '/').replace(/~0/g, '~')], doc) : v);
  for (const [path, raw] of Object.entries(doc.paths ?? {})) {
    const item = local(raw);
    for (const method of METHODS) if (item && typeof item[method] === 'object') out.push({ path, method });
  }
  return out;
}
const requestsOf = (c) => [...c.requests, ...c.folders.flatMap((f) => requestsOf(f))];

/** Plans the import as the dialog does and runs it on a real store: the plan and the stored collection. */
function importThroughStore(text, name) {
  const store = m.createAppStore();
  const count = store.getState().collections.collections.length;
  const plan = m.planImport({
    text,
    format: m.detectFormat(text, name),
    openApi: { requestNaming: 'fallback', folderOrganization: 'tags' },
    curlName: '',
    targetCollectionId: null,
    workspaceId: 'ws',
    collections: [],
  });
  for (const a of plan.actions) store.dispatch(a);
  const list = store.getState().collections.collections;
  assert.equal(list.length, count + 1, name);
  return { plan, collection: list.at(-1) };
}

test('every example document imports with one request per operation', async () => {
  assert.ok(examples.length >= 100, `${examples.length} documents`);
  for (const file of examples) {
    const text = readFileSync(file, 'utf8');
    const doc = await SwaggerParser.parse(file); // parsed only: the importer reads refs itself
    await SwaggerParser.validate(file).catch((e) => assert.fail(`${file} is not a valid fixture: ${e.message}`));
    const ops = operations(doc);
    const { plan, collection } = importThroughStore(text, file);
    const requests = requestsOf(collection);
    assert.equal(requests.length, ops.length, file);
    assert.equal(plan.message, `Imported "${collection.name}".`);
    assert.equal(collection.workspaceId, 'ws');
    for (const r of requests) {
      assert.ok(['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS'].includes(r.method), `${file}: ${r.method}`);
      // Path templates are path parameters, each named one with its row.
      const names = [...r.url.split('?')[0].matchAll(/\/:([^/]+)/g)].map((x) => x[1]);
      for (const n of names) assert.ok(r.pathParams?.some((p) => p.key === n), `${file}: ${r.url} lacks the row ${n}`);
      for (const h of r.headers) assert.equal(h.key, h.key.toLowerCase());
    }
  }
});

test('a YAML document gives the same requests as the same document written as JSON', () => {
  const strip = (c) =>
    requestsOf(c).map(({ id, params, headers, pathParams, ...r }) => ({
      ...r,
      rows: [...params, ...headers, ...(pathParams ?? [])].map(({ id: _, ...row }) => row),
    }));
  // Dates built from "date-time" schemas differ by the clock only.
  const norm = (c) => JSON.stringify(strip(c)).replace(/\d{4}-\d\d-\d\dT[\d:.]+Z/g, 'T');
  const yamlFiles = examples.filter((f) => /\.ya?ml$/.test(f));
  assert.ok(yamlFiles.length >= 50, `${yamlFiles.length} YAML documents`);
  for (const file of yamlFiles) {
    const text = readFileSync(file, 'utf8');
    const asJson = JSON.stringify(yaml.parse(text));
    assert.equal(norm(m.importOpenApi(text)), norm(m.importOpenApi(asJson)), file);
  }
});

test("GitHub's REST description: every operation, templates as rows, the body examples", async () => {
  await SwaggerParser.validate(octokit).catch((e) => assert.fail(e.message));
  const text = readFileSync(octokit, 'utf8');
  const doc = JSON.parse(text);
  const ops = operations(doc);
  const { collection } = importThroughStore(text, 'api.github.com.json');
  const requests = requestsOf(collection);
  assert.equal(requests.length, ops.length);
  assert.ok(requests.length > 1000);
  assert.equal(collection.folders.length, new Set(ops.map(({ path, method }) => doc.paths[path][method].tags?.[0]).filter(Boolean)).size);
  const repo = requests.find((r) => r.method === 'GET' && r.url === 'https://api.github.com/repos/:owner/:repo');
  assert.ok(repo, 'GET /repos/{owner}/{repo}');
  assert.deepEqual(repo.pathParams.map((p) => p.key), ['owner', 'repo']);
  assert.equal(repo.headers.find((h) => h.key === 'accept')?.value, 'application/json');
  const createIssue = requests.find((r) => r.method === 'POST' && r.url === 'https://api.github.com/repos/:owner/:repo/issues');
  assert.equal(createIssue.body.type, 'raw');
  assert.ok(JSON.parse(createIssue.body.content).title !== undefined);
});

test('broken copies of real documents are refused with their text and the store unchanged', () => {
  const petstore = readFileSync(join(peers, '@readme', 'oas-examples', '3.0', 'json', 'petstore.json'), 'utf8');
  const yamlPetstore = readFileSync(join(peers, '@readme', 'oas-examples', '3.0', 'yaml', 'petstore.yaml'), 'utf8');
  const cases = [
    ['truncated JSON', petstore.slice(0, petstore.length / 2), 'Failed to parse content as JSON or YAML'],
    ['no openapi member', petstore.replace('"openapi"', '"open_api"'), 'Not a valid openapi/Swagger document'],
    ['YAML with a broken indentation', yamlPetstore.replace('paths:', 'paths:\n  - x\n bad: [') , 'Failed to parse content as JSON or YAML'],
    ['YAML alias bomb', `openapi: 3.0.0\na: &a [x,x,x,x,x,x,x,x,x]\nb: &b [*a,*a,*a,*a,*a,*a,*a,*a,*a]\nc: &c [*b,*b,*b,*b,*b,*b,*b,*b,*b]\nd: &d [*c,*c,*c,*c,*c,*c,*c,*c,*c]\ne: &e [*d,*d,*d,*d,*d,*d,*d,*d,*d]\nf: &f [*e,*e,*e,*e,*e,*e,*e,*e,*e]\ng: [*f,*f,*f,*f,*f,*f,*f,*f,*f]\n`, 'Failed to parse content as JSON or YAML'],
  ];
  for (const [name, text, message] of cases) {
    const store = m.createAppStore();
    const before = store.getState();
    assert.throws(
      () => {
        const plan = m.planImport({ text, format: 'openapi', openApi: m.DEFAULT_OPENAPI_OPTIONS, curlName: '', targetCollectionId: null, workspaceId: 'ws', collections: [] });
        for (const a of plan.actions) store.dispatch(a);
      },
      (e) => e.message === message,
      name,
    );
    assert.equal(store.getState(), before, name);
  }
});
