// The script workers' chai: the build drops its assert interface; expect and its messages stay.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { describe, expect, it } from 'vitest';
import { chaiExpectOnly } from '../../../vite.config';

type Transform = (code: string, id: string) => { code: string } | null;

describe("the script workers' chai", () => {
  it('keeps expect with its assertions and messages, without the assert interface', async () => {
    const id = createRequire(import.meta.url).resolve('chai');
    const transform = chaiExpectOnly().transform as unknown as Transform;
    const out = transform(readFileSync(id, 'utf8'), id);
    expect(out).not.toBeNull();
    expect(out!.code.length).toBeLessThan(readFileSync(id, 'utf8').length);
    const dir = mkdtempSync(join(tmpdir(), 'tolvek-chai-'));
    try {
      const file = join(dir, 'chai.mjs');
      writeFileSync(file, out!.code);
      const chai = (await import(/* @vite-ignore */ pathToFileURL(file).href)) as typeof import('chai');
      expect(chai.assert).toBeUndefined();
      const x = chai.expect;
      x(200).to.equal(200);
      x({ a: [1, 2] }).to.deep.equal({ a: [1, 2] });
      x(204, 'Expected a 2xx status').to.be.within(200, 299);
      x('abc').to.include('b');
      x({ id: 1 }).to.have.property('id');
      expect(() => x(404, 'Response status code').to.equal(200)).toThrow('Response status code: expected 404 to equal 200');
      expect(() => x([1]).to.deep.equal([2])).toThrow(chai.AssertionError);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('leaves other modules alone', () => {
    const transform = chaiExpectOnly().transform as unknown as Transform;
    expect(transform('export const a = 1;', '/x/node_modules/ajv/dist/ajv.js')).toBeNull();
  });
});
