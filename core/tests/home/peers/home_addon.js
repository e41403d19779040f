// An add-on built with the Stremio add-on SDK for the home rows' tests: catalogues that become
// rows, ones that must not (a required search text or genre, type "channel"), and one that fails.
// Run from the add-on peer's folder, whose node_modules hold the SDK. Listens on 127.0.0.1 (port
// from argv[2], 0 for any) and prints "listening <port>" once ready; ends when stdin closes.
'use strict'
const http = require('http')
const { addonBuilder, getRouter } = require('stremio-addon-sdk')

const manifest = {
  id: 'org.vantrel.hometest',
  version: '1.0.0',
  name: 'Vantrel Home Test',
  description: 'Catalogues for the home rows',
  types: ['movie', 'series', 'anime', 'channel', 'Channel'],
  idPrefixes: ['tt'],
  resources: ['catalog'],
  catalogs: [
    { type: 'movie', id: 'top', name: 'Popular' },
    { type: 'series', id: 'top' },
    { type: 'anime', id: 'trending' },
    { type: 'movie', id: 'search', name: 'Search', extra: [{ name: 'search', isRequired: true }] },
    { type: 'movie', id: 'bygenre', name: 'By genre', extra: [{ name: 'genre', isRequired: true }] },
    { type: 'movie', id: 'picked', name: 'Picked', extra: [{ name: 'genre' }], extraRequired: ['genre'] },
    { type: 'movie', id: 'genres', name: 'Genres', extra: [{ name: 'genre', options: ['Drama'] }] },
    { type: 'channel', id: 'live', name: 'Live' },
    { type: 'Channel', id: 'caps', name: 'Caps' },
    { type: 'movie', id: 'broken', name: 'Broken' },
  ],
}

// Twelve titles a catalogue, IMDb ids unique to it; every other one animated.
function titles(type, id) {
  const offset = manifest.catalogs.findIndex((c) => c.type === type && c.id === id) * 100
  const out = []
  for (let i = 0; i < 12; i++) {
    out.push({
      id: 'tt' + String(1000000 + offset + i), type, name: id + ' ' + i,
      genres: i % 2 ? ['Drama', 'Crime', 'Thriller', 'Mystery'] : ['Animation', 'Family'],
    })
  }
  return out
}

const builder = new addonBuilder(manifest)
builder.defineCatalogHandler(({ type, id }) => {
  if (id === 'broken') return Promise.reject(new Error('this catalogue always fails'))
  return Promise.resolve({ metas: titles(type, id) })
})

const router = getRouter(builder.getInterface())
const server = http.createServer((req, res) => {
  router(req, res, () => {
    res.statusCode = 404
    res.end()
  })
})
server.listen(Number(process.argv[2] || 0), '127.0.0.1', () => {
  process.stdout.write('listening ' + server.address().port + '\n')
})
process.stdin.on('end', () => process.exit(0))
process.stdin.resume()
