// The `expect` of test scripts: chai's, with chai evaluated only once a step needs it.
import { loadChai } from 'virtual:lazy-chai';
import { lazyExpect } from './lazyExpect';

export const scriptExpect = lazyExpect(() => loadChai().expect as (value: unknown, message?: string) => object);
