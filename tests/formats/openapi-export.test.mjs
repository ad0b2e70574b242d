// The OpenAPI documents the page generates, in every version and format, read by outside validators:
// swagger-parser validates each file as it is on disk, redocly lints them.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { loadBundle, peers } from './lib/bundle.mjs';
import { redoclyLint, swaggerParser } from './lib/peers.mjs';
import { largeCollection, shopCollection, variableCollection } from './lib/collections.mjs';

const m = await loadBundle();
const SwaggerParser = await swaggerParser();
const dir = mkdtempSync(join(tmpdir(), 'tolvek-openapi-'));
after(() => rmSync(dir, { recursive: true, force: true }));
const VERSIONS = ['3.1', '3.0', '2.0'];
const FORMATS = ['yaml', 'json'];

function writeAll(name, collection) {
  const files = [];
  for (const v of VERSIONS)
    for (const f of FORMATS) {
      const file = join(dir, `${name}-${v}.${f}`);
      writeFileSync(file, m.serialiseSpec(m.generateOpenApi(collection, collection.name, v), f));
      files.push(file);
    }
  return files;
}

const validate = async (file) => {
  try {
    await SwaggerParser.validate(file);
  } catch (e) {
    assert.fail(`${file}: ${e.message}`);
  }
};

const handWritten = [...writeAll('shop', shopCollection()), ...writeAll('variables', variableCollection()), ...writeAll('large', largeCollection(300))];

test('swagger-parser accepts every generated document of the hand-written collections', async () => {
  for (const file of handWritten) await validate(file);
});

test('redocly lint finds no error in them', async () => {
  const r = await redoclyLint(handWritten, dir);
  assert.equal(r.code, 0, r.stdout + r.stderr);
});

test('the documents say what the collection holds', () => {
  const doc = m.generateOpenApi(shopCollection(), 'Shop', '3.1');
  assert.deepEqual(doc.servers, [{ url: 'https://shop.example.com' }]);
  const product = doc.paths['/v1/products/{productId}'];
  assert.deepEqual(Object.keys(product), ['get', 'put']);
  assert.equal(product.get.operationId, 'Get_product_v2');
  assert.deepEqual(doc.paths['/v1/products'].post.operationId, 'Create_product');
  assert.equal(product.put.operationId, 'Create_product_2');
  assert.deepEqual(doc.paths['/api/summary.json'].servers, [{ url: 'https://status.example.org' }]);
  assert.deepEqual(product.get.tags, ['Catalogue/Products']);
  assert.deepEqual(Object.keys(doc.components.securitySchemes).sort(), ['apiKeyAuth', 'basicAuth', 'bearerAuth', 'oauth2Auth']);
  const v2 = m.generateOpenApi(shopCollection(), 'Shop', '2.0');
  assert.equal(v2.host, 'shop.example.com');
  assert.deepEqual(v2.paths['/v1/products'].post.consumes, ['application/json']);
});

// Every document the importer reads is exported again from what it built, in all three versions.
const examples = [];
for (const v of ['2.0', '3.0', '3.1']) {
  const folder = join(peers, '@readme', 'oas-examples', v, 'json');
  for (const f of readdirSync(folder)) if (f.endsWith('.json')) examples.push(join(folder, f));
}

test('documents imported from the example package export to valid documents again', async () => {
  let checked = 0;
  const toLint = [];
  for (const source of examples) {
    const collection = m.importOpenApi(readFileSync(source, 'utf8'), { requestNaming: 'fallback', folderOrganization: 'tags' });
    const name = source.split('/').slice(-3).join('-').replace(/\.json$/, '');
    for (const v of VERSIONS) {
      const file = join(dir, `re-${name}-${v}.json`);
      writeFileSync(file, m.serialiseSpec(m.generateOpenApi(collection, collection.name, v), 'json'));
      await validate(file);
      checked++;
      if (v === '3.1') toLint.push(file);
    }
  }
  assert.equal(checked, examples.length * 3);
  const r = await redoclyLint(toLint, dir);
  assert.equal(r.code, 0, r.stdout + r.stderr);
});
