// The same sources with each feature taken as one module, for scripts/feature-circles.mjs, which
// finds every circle of features, lazy imports included (the layer rules are in .dependency-cruiser.cjs).
const { options } = require('./.dependency-cruiser.cjs');

module.exports = {
  forbidden: [{ name: 'no-feature-circle', severity: 'error', from: {}, to: { circular: true } }],
  options,
};
