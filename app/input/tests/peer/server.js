// The add-on of the pad walk, built with the Stremio add-on SDK: one catalogue of three films,
// their metas and one stream each, the ffmpeg clip this server also serves at /clip.mp4 (with
// byte ranges, as a player asks for them). Listens on 127.0.0.1 (port from argv[2], 0 for any),
// takes the clip's path from $PAD_WALK_CLIP, prints "listening <port>" once ready and ends when its
// stdin closes.
'use strict'
const fs = require('fs')
const http = require('http')
const { addonBuilder, getRouter } = require('stremio-addon-sdk')

const clip = process.env.PAD_WALK_CLIP
let base = ''

const manifest = {
  id: 'org.vantrel.padwalk',
  version: '1.0.0',
  name: 'Pad Walk Peer',
  description: 'One film for the pad walk',
  types: ['movie'],
  idPrefixes: ['vtpad'],
  resources: ['catalog', 'meta', 'stream'],
  catalogs: [{ type: 'movie', id: 'padfilms', name: 'Pad Films' }],
}

const films = [1, 2, 3].map((n) => ({
  id: 'vtpad' + n, type: 'movie', name: 'Pad Film ' + n, releaseInfo: '2020',
  description: 'A film that exists for the pad walk.', runtime: '1 min', posterShape: 'poster',
}))

const builder = new addonBuilder(manifest)
builder.defineCatalogHandler(() => Promise.resolve({ metas: films }))
builder.defineMetaHandler(({ id }) => Promise.resolve({ meta: films.find((f) => f.id === id) || null }))
builder.defineStreamHandler(({ id }) => Promise.resolve({
  streams: id.startsWith('vtpad') ? [{ name: 'Pad', title: 'Clip 240p', url: base + '/clip.mp4' }] : [],
}))

function serveClip(req, res) {
  const size = fs.statSync(clip).size
  const range = /bytes=(\d*)-(\d*)/.exec(req.headers.range || '')
  let start = 0
  let end = size - 1
  if (range) {
    if (range[1]) start = Number(range[1])
    if (range[2]) end = Math.min(Number(range[2]), size - 1)
    if (!range[1] && range[2]) { start = size - Number(range[2]); end = size - 1 }
    if (start > end || start >= size) {
      res.writeHead(416, { 'Content-Range': 'bytes */' + size })
      res.end()
      return
    }
  }
  res.writeHead(range ? 206 : 200, {
    'Content-Type': 'video/mp4',
    'Accept-Ranges': 'bytes',
    'Content-Length': end - start + 1,
    ...(range ? { 'Content-Range': 'bytes ' + start + '-' + end + '/' + size } : {}),
  })
  if (req.method === 'HEAD') { res.end(); return }
  fs.createReadStream(clip, { start, end }).pipe(res)
}

const router = getRouter(builder.getInterface())
const server = http.createServer((req, res) => {
  if (req.url === '/clip.mp4') { serveClip(req, res); return }
  router(req, res, () => { res.statusCode = 404; res.end() })
})
server.listen(Number(process.argv[2] || 0), '127.0.0.1', () => {
  base = 'http://127.0.0.1:' + server.address().port
  process.stdout.write('listening ' + server.address().port + '\n')
})
process.stdin.on('end', () => process.exit(0))
process.stdin.resume()
