// The interface's layers, kept by the test command: app → features → components / store / workers →
// request core → bridge / model. Tests and their helpers (*.test.ts, *.test-support.ts) are left out;
// nothing the page builds may import them.
const SRC = '^src/';
const layer = (name) => `^src/${name}/`;
const TEST = '\\.test(-support)?\\.tsx?$';

/** `from` may import nothing under src/ outside the listed folders. */
const only = (name, from, allowed) => ({
  name,
  severity: 'error',
  from: { path: from, pathNot: TEST },
  to: { path: SRC, pathNot: [...allowed.map(layer), TEST] },
});

module.exports = {
  forbidden: [
    { name: 'no-circular', severity: 'error', comment: 'nothing in ui/src forms a circle', from: { pathNot: TEST }, to: { circular: true } },
    { name: 'no-test-code', severity: 'error', comment: 'test helpers stay out of the build', from: { pathNot: TEST }, to: { path: TEST } },
    {
      name: 'feature-internals',
      severity: 'error',
      comment: 'a feature reaches another only through its index.ts',
      from: { path: '^src/features/([^/]+)/', pathNot: TEST },
      to: { path: '^src/features/', pathNot: ['^src/features/$1/', '^src/features/[^/]+/index\\.tsx?$'] },
    },
    only('features-below-app', '^src/features/', ['features', 'components', 'store', 'workers', 'persistence', 'request', 'bridge', 'model', 'styles']),
    only('persistence-no-features', '^src/persistence/', ['persistence', 'store', 'components', 'request', 'bridge', 'model']),
    only('components-no-store', '^src/components/', ['components', 'request', 'bridge', 'model', 'styles']),
    only('store-below-features', '^src/store/', ['store', 'request', 'bridge', 'model']),
    only('workers-no-features', '^src/workers/', ['workers', 'request', 'model']),
    only('request-core', '^src/request/', ['request', 'model']),
    only('bridge-below-ui', '^src/bridge/', ['bridge', 'model']),
    only('model-below-ui', '^src/model/', ['model']),
    only('styles-below-ui', '^src/styles/', ['styles', 'model']),
  ],
  options: {
    babelConfig: { fileName: 'dependency-cruiser.babel.cjs' },
    doNotFollow: { path: 'node_modules' },
    exclude: { path: TEST },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.json'] },
  },
};
