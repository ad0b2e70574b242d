// The same sources with each feature taken as one module: no two features import each other, and no
// longer circle of features either (the layer rules themselves are in .dependency-cruiser.cjs).
const { options } = require('./.dependency-cruiser.cjs');

module.exports = {
  forbidden: [{ name: 'no-feature-circle', severity: 'error', from: {}, to: { circular: true } }],
  options,
};
