// The script workers' chai: the build drops its assert interface; expect and its messages stay.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { describe, expect, it, vi } from 'vitest';
import { expect as nodeChaiExpect } from 'chai';
import { LAZY_CHAI, asciiOnly, chaiExpectOnly, lazyChai } from '../../../vite.config';

type Transform = (code: string, id: string) => { code: string } | null;
type Hook = (id: string) => string | null;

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

  it('is ASCII only, and words what it shortens with "…" as chai does', async () => {
    const plugin = lazyChai();
    const code = (plugin.load as unknown as Hook)((plugin.resolveId as unknown as Hook)(LAZY_CHAI)!)!;
    expect(/[^\x00-\x7f]/.test(code)).toBe(false);
    const dir = mkdtempSync(join(tmpdir(), 'tolvek-chai-'));
    try {
      const file = join(dir, 'lazy.mjs');
      writeFileSync(file, code);
      const lazy = (await import(/* @vite-ignore */ pathToFileURL(file).href)) as { loadChai(): typeof import('chai') };
      const message = (run: (x: typeof nodeChaiExpect) => void) => {
        try {
          run(lazy.loadChai().expect);
        } catch (err) {
          return (err as Error).message;
        }
        return 'passed';
      };
      const long = 'a'.repeat(100);
      const ours = message((x) => x(long).to.equal('b'));
      expect(ours).toContain('…');
      expect(ours).toBe(nodeMessage(() => nodeChaiExpect(long).to.equal('b')));
      const set = new WeakSet();
      expect(message((x) => x(set).to.equal(1))).toBe(nodeMessage(() => nodeChaiExpect(set).to.equal(1)));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('escapes characters past ASCII, and refuses a tagged template that holds one', () => {
    expect(asciiOnly('const a = `x…y`;')).toBe('const a = `x\\u2026y`;');
    expect(asciiOnly('const b = "é";')).toBe('const b = "\\u00e9";');
    expect(() => asciiOnly('const a = String.raw`x…y`;')).toThrow('tagged template');
  });

  it('is evaluated on the first call of loadChai, once, and keeps expect-only', async () => {
    const plugin = lazyChai();
    const id = (plugin.resolveId as unknown as Hook)(LAZY_CHAI)!;
    expect((plugin.resolveId as unknown as Hook)('chai')).toBeNull();
    const code = (plugin.load as unknown as Hook)(id)!;
    const dir = mkdtempSync(join(tmpdir(), 'tolvek-chai-'));
    const define = vi.spyOn(Object, 'defineProperty');
    try {
      const file = join(dir, 'lazy.mjs');
      writeFileSync(file, code);
      const lazy = (await import(/* @vite-ignore */ pathToFileURL(file).href)) as { loadChai(): typeof import('chai') };
      // chai defines its utilities' exports as it loads: nothing of that on import.
      const loaded = () => define.mock.calls.filter((c) => c[1] === 'addChainableMethod').length;
      expect(loaded()).toBe(0);
      const chai = lazy.loadChai();
      expect(loaded()).toBe(1);
      expect(lazy.loadChai()).toBe(chai);
      expect(loaded()).toBe(1);
      expect(Object.keys(chai).sort()).toEqual(['AssertionError', 'expect']);
      expect(() => chai.expect(404, 'Response status code').to.equal(200)).toThrow('Response status code: expected 404 to equal 200');
      expect(() => chai.expect([1]).to.deep.equal([2])).toThrow(chai.AssertionError);
    } finally {
      define.mockRestore();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

function nodeMessage(run: () => void): string {
  try {
    run();
  } catch (err) {
    return (err as Error).message;
  }
  return 'passed';
}
