import { describe, expect, it } from 'vitest';
import { expect as chai } from 'chai';
import { lazyExpect } from './lazyExpect';

type Expect = (value: unknown, message?: string) => any; // eslint-disable-line @typescript-eslint/no-explicit-any

/** A lazy expect over chai that counts how often chai was asked for. */
function counted() {
  let loads = 0;
  const expect = lazyExpect(() => {
    loads++;
    return chai as unknown as (value: unknown, message?: string) => object;
  }) as Expect;
  return { expect, loads: () => loads };
}

const outcome = (run: (e: Expect) => unknown, e: Expect) => {
  try {
    run(e);
    return 'passed';
  } catch (err) {
    return `${(err as Error).name}: ${(err as Error).message}`;
  }
};

const body = { id: 7, name: 'Ada', tags: ['a', 'b'], user: { name: 'Ada' }, zero: 0, none: null };
const inherited = Object.create({ up: 1 }) as object;

// Each chain, as a script would write it, run on chai itself and on the lazy expect.
const CHAINS: [string, (e: Expect) => unknown][] = [
  ['equal', (e) => e(200).to.equal(200)],
  ['equal fails', (e) => e(404).to.equal(200)],
  ['equal with a message fails', (e) => e(404, 'Status').to.equal(200)],
  ['equals / eq', (e) => e('a').to.equals('a') && e('a').eq('a')],
  ['not.equal', (e) => e(1).to.not.equal(2)],
  ['not.equal fails', (e) => e(1).to.not.equal(1)],
  ['not.not stays negated', (e) => e(1).not.not.equal(2)],
  ['equal(NaN) fails', (e) => e(NaN).to.equal(NaN)],
  ['equal with a message argument', (e) => e(1).to.equal(2, 'own message')],
  ['deep.equal', (e) => e({ a: [1] }).to.deep.equal({ a: [1] })],
  ['eql fails', (e) => e({ a: 1 }).to.eql({ a: 2 })],
  ['be.true / be.false / be.null / be.undefined / be.ok', (e) => e(true).to.be.true && e(false).to.be.false && e(null).to.be.null && e(undefined).to.be.undefined && e(1).to.be.ok],
  ['be.true fails', (e) => e(1).to.be.true],
  ['not.ok', (e) => e(0).to.not.be.ok],
  ['not.ok fails', (e) => e('x').to.not.be.ok],
  ['above / below / least / most', (e) => e(5).to.be.above(4).and.below(6) && e(5).to.be.at.least(5) && e(5).to.be.at.most(5)],
  ['above fails', (e) => e(3).to.be.above(4)],
  ['above on a string', (e) => e('5').to.be.above(4)],
  ['not.above', (e) => e(3).to.not.be.above(4)],
  ['gt / lt / gte / lte', (e) => e(2).gt(1).and.lt(3) && e(2).gte(2) && e(2).lte(2)],
  ['property', (e) => e(body).to.have.property('id')],
  ['property with value', (e) => e(body).to.have.property('id', 7)],
  ['property with a wrong value', (e) => e(body).to.have.property('id', 8)],
  ['property missing', (e) => e(body).to.have.property('missing')],
  ['property then a chain on its value', (e) => e(body).to.have.property('user').that.has.property('name').that.equals('Ada')],
  ['property then a failing check on its value', (e) => e(body).to.have.property('name').that.equals('Bob')],
  ['property of an array', (e) => e(body.tags).to.have.property('length', 2)],
  ['inherited property', (e) => e(inherited).to.have.property('up')],
  ['property of null', (e) => e(null).to.have.property('x')],
  ['not.property', (e) => e(body).to.not.have.property('missing')],
  ['own.property', (e) => e(body).to.have.own.property('id')],
  ['nested.property', (e) => e(body).to.have.nested.property('user.name', 'Ada')],
  ['a / an', (e) => e('x').to.be.a('string') && e(body).to.be.an('object')],
  ['an fails', (e) => e([]).to.be.an('object')],
  ['include', (e) => e([1, 2]).to.include(2) && e('abc').to.include('b')],
  ['include.members', (e) => e([1, 2]).to.include.members([1])],
  ['lengthOf', (e) => e([1, 2]).to.have.lengthOf(2)],
  ['length.above', (e) => e([1, 2]).to.have.length.above(1)],
  ['match', (e) => e('abc').to.match(/b/)],
  ['keys', (e) => e(body).to.have.all.keys('id', 'name', 'tags', 'user', 'zero', 'none')],
  ['unknown word', (e) => e(1).to.be.tru],
  ['unknown word after a simple start', (e) => e(1).to.equal(1).and.be.tru],
  ['a simple step after a chai one', (e) => e([1]).to.have.lengthOf(1).and.not.equal(1)],
  ['within', (e) => e(204).to.be.within(200, 299)],
  ['throw', (e) => e(() => { throw new Error('boom'); }).to.throw('boom')],
  ['satisfy', (e) => e(2).to.satisfy((n: number) => n > 1)],
  ['exist / empty', (e) => e('x').to.exist && e('').to.be.empty],
  ['expect.fail', (e) => (e as unknown as { fail(m: string): void }).fail('failed on purpose')],
  ['a held assertion keeps its own flags', (e) => { const a = e(1).to; a.not.equal(2); return a.equal(1); }],
  ['a held assertion takes a later not', (e) => { const a = e(1).to; a.not; return a.equal(1); }],
  ['a held assertion takes a later property', (e) => { const a = e(body); a.property('id'); return a.equal(7); }],
];

describe("the scripts' expect", () => {
  it.each(CHAINS)('%s: as chai', (_name, run) => {
    expect(outcome(run, counted().expect)).toBe(outcome(run, chai as unknown as Expect));
  });

  it('passes simple chains without chai', () => {
    const { expect: e, loads } = counted();
    e(200).to.equal(200);
    e(5).to.be.above(1).and.below(9);
    e(body).to.have.property('user').that.has.property('name', 'Ada');
    e(true).to.be.true;
    e(1).to.not.equal(2);
    expect(loads()).toBe(0);
    expect(() => e(1).to.equal(2)).toThrow('expected 1 to equal 2');
    expect(loads()).toBeGreaterThan(0);
  });

  it("gives chai's objects once a step is chai's", () => {
    const a = (counted().expect)([1, 2]).to.include;
    expect(typeof a).toBe('function');
    expect(() => a.members([3])).toThrow('expected [ 1, 2 ] to be a superset of [ 3 ]');
    expect(JSON.stringify(counted().expect(1).to.equal(1))).toBe(JSON.stringify(chai(1).to.equal(1)));
  });
});
